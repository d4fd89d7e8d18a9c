#pragma once
// The leak check of sanitizer builds, run at a moment the program chooses. A program with an X
// display looks for leaks while the display is still open: closing it unloads Mesa's GL driver,
// whose own allocations would then be reported as lost. Other builds do nothing here.

// gcc says it builds with AddressSanitizer by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define VANTARO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTARO_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(VANTARO_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

// Looks for leaks now and ends the program with a report when there are any (sanitizer builds).
inline void CheckForLeaksNow() {
#if defined(VANTARO_ADDRESS_SANITIZER)
  __lsan_do_leak_check();
#endif
}
