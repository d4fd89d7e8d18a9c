/*
 * Keeps the first of SIGINT, SIGTERM or SIGHUP in an atomic that the static Signal reads. The
 * constructor installs the handlers and saves the previous actions, which the destructor restores;
 * those saved actions are shared, so one watch at a time.
 */
#include "Interrupt.h"

#include <atomic>
#include <csignal>

namespace {

constexpr int Watched[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> First{0};
struct sigaction Previous[3], PreviousPipe;

void Remember(int Signal) {
  // Only the first counts: a second Ctrl-C, or the TERM a scheduler repeats, changes nothing.
  int None = 0;
  // The compare-exchange stores Signal only while First is 0; any later signal finds it set and
  // fails.
  First.compare_exchange_strong(None, Signal);
}

}  // namespace

TInterruptWatch::TInterruptWatch() {
  struct sigaction Action {};
  Action.sa_handler = Remember;
  sigemptyset(&Action.sa_mask);
  // SA_RESTART resumes system calls the signal interrupts instead of failing them with EINTR.
  Action.sa_flags = SA_RESTART;
  for (int I = 0; I < 3; ++I) sigaction(Watched[I], &Action, &Previous[I]);
  struct sigaction Ignore {};
  Ignore.sa_handler = SIG_IGN;
  sigemptyset(&Ignore.sa_mask);
  sigaction(SIGPIPE, &Ignore, &PreviousPipe);
}

TInterruptWatch::~TInterruptWatch() {
  for (int I = 0; I < 3; ++I) sigaction(Watched[I], &Previous[I], nullptr);
  sigaction(SIGPIPE, &PreviousPipe, nullptr);
}

int TInterruptWatch::Signal() { return First.load(); }
