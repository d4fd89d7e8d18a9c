/*
 * Defines the binding that the header declares, naming libc.so.6 twice.
 */
#include "MyUtilHlpr.h"

TLinkedLibrary MyUtilHlpr("libc.so.6", "libc.so.6", 6, nullptr);
