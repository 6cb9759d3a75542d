// TInterruptGuard: Ctrl-C (SIGINT) during a run on a server. For the guard's lifetime, the first
// Ctrl-C asks the server to cancel the statement that is running (the run then fails with the
// server's message, leaving no output) and marks the run interrupted, so that it stops at the
// next company even when no statement was running; a second Ctrl-C ends the program at once.
// The previous handler is restored when the guard ends.
#pragma once

#include <csignal>

namespace nrw::nrwhost {

class TInterruptGuard {
 public:
  TInterruptGuard();
  ~TInterruptGuard();
  TInterruptGuard(const TInterruptGuard&) = delete;
  TInterruptGuard& operator=(const TInterruptGuard&) = delete;

  // True once Ctrl-C was pressed under the guard.
  static bool Interrupted();
  // Raises EReportFailed when Ctrl-C was pressed.
  static void CheckNotInterrupted();

 private:
  void (*previous_)(int) = SIG_DFL;
};

}  // namespace nrw::nrwhost
