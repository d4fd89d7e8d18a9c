#include "HookColour.h"

// Near white on a black-to-white scale of 16 to 235.
extern "C" int HookPaintLuma() { return 235; }
