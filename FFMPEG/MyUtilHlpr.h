#pragma once
// Binding of the companion C-runtime library. On Linux that is the C library itself, which every
// process already has, so loading it cannot fail.
#include "LinkedLibrary.h"

extern TLinkedLibrary MyUtilHlpr;
