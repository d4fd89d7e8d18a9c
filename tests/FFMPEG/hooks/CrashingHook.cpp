// A frame-hook module that crashes on the fifth picture it is given, as a module with a bad pointer
// does: the conversion's process ends with SIGSEGV.
#include <csignal>

#include "VantaroHook.h"

void Process(void*, VantaroPicture*, int, int, int, int64_t) {
  static int Pictures = 0;
  if (++Pictures == 5) std::raise(SIGSEGV);
}
