#pragma once
// Binding of libavutil: the program links it at build time; loading checks the installed version.
#include "LinkedLibrary.h"

extern TLinkedLibrary AVUtilHlpr;
