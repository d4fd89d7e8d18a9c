// A frame-hook module with only the Process entry point: it takes no arguments.
#include "VantaroHook.h"

void Process(void*, VantaroPicture*, int, int, int, int64_t) {}
