#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP end a run the same way: the terminal sends the first, GNU
// parallel, timeout, ssh and job schedulers the others. The first of them is remembered; the run
// then stops its conversions, which put their files in place or remove them, and says what became
// of every file. Its exit status is 128 plus that signal's number, as a shell reports a program that
// the signal ended.

// Installs the handlers for the three signals while it lives, and ignores SIGPIPE: a closed
// standard output (a pager quit early) must not kill a run halfway through a file.
class TInterruptWatch {
 public:
  TInterruptWatch();
  ~TInterruptWatch();
  TInterruptWatch(const TInterruptWatch&) = delete;
  TInterruptWatch& operator=(const TInterruptWatch&) = delete;

  // The signal that came first, 0 while none has.
  static int Signal();
  static bool Interrupted() { return Signal() != 0; }
  // 128 + the signal's number.
  static int ExitStatus() { return 128 + Signal(); }
};
