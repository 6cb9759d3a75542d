// TInterruptGuard: SIGINT (Ctrl-C) or SIGTERM during a run. For the guard's lifetime, the first
// of them asks a server to cancel the statement that is running (the run then fails with the
// server's message) and marks the run interrupted, so that it stops at its next page or company
// even when no statement was running: the run unwinds like any failed one, its temporary files
// are removed and an earlier output is left as it was. nrwhost then exits 128 + the signal's
// number (130, 143), as a shell reports a program the signal ended. A second signal ends the
// program at once. The previous handlers are restored when the guard ends.
#pragma once

#include <csignal>
#include <string>

namespace nrw::nrwhost {

class TInterruptGuard {
 public:
  TInterruptGuard();
  ~TInterruptGuard();
  TInterruptGuard(const TInterruptGuard&) = delete;
  TInterruptGuard& operator=(const TInterruptGuard&) = delete;

  // True once a signal came under the guard.
  static bool Interrupted();
  // The signal that came (SIGINT, SIGTERM), 0 when none did since the last guard began.
  static int Received();
  // Raises EReportFailed when a signal came.
  static void CheckNotInterrupted();
  // "Execução interrompida pelo usuário (Ctrl-C)" or "Execução interrompida (SIGTERM)".
  static std::string InterruptedText();

 private:
  void (*previous_interrupt_)(int) = SIG_DFL;
  void (*previous_terminate_)(int) = SIG_DFL;
};

}  // namespace nrw::nrwhost
