// A frame-hook module whose Configure always fails.
#include "VantaroHook.h"

int Configure(void**, int, char*[]) { return -1; }
void Process(void*, VantaroPicture*, int, int, int, int64_t) {}
void Release(void*) {}
