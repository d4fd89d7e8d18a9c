#pragma once
// Binding of libswscale: the program links it at build time; loading checks the installed version.
#include "LinkedLibrary.h"

extern TLinkedLibrary SwScaleHlpr;
