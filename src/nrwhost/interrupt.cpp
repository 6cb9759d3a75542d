#include "nrwhost/interrupt.h"

#include <atomic>

#include "data/postgresql_connection.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {

namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int signal_number) {
  if (g_interrupted.exchange(true)) {
    // The second Ctrl-C: the user does not want to wait for the run to unwind.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  CancelRunningServerStatement();
}

}  // namespace

TInterruptGuard::TInterruptGuard() {
  g_interrupted.store(false);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previous_);
}

TInterruptGuard::~TInterruptGuard() {
  sigaction(SIGINT, &previous_, nullptr);
}

bool TInterruptGuard::Interrupted() {
  return g_interrupted.load();
}

void TInterruptGuard::CheckNotInterrupted() {
  if (Interrupted()) throw EReportFailed("Execução interrompida pelo usuário (Ctrl-C).");
}

}  // namespace nrw::nrwhost
