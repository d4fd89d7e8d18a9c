// A frame-hook module without the Process entry point.
#include "VantaroHook.h"

int Configure(void**, int, char*[]) { return 0; }
void Release(void*) {}
