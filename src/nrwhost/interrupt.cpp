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
  // std::signal keeps interrupted system calls restarting (BSD semantics) where the C library
  // has them, and is the one interface Windows has too.
  previous_ = std::signal(SIGINT, OnInterrupt);
}

TInterruptGuard::~TInterruptGuard() {
  std::signal(SIGINT, previous_);
}

bool TInterruptGuard::Interrupted() {
  return g_interrupted.load();
}

void TInterruptGuard::CheckNotInterrupted() {
  if (Interrupted()) throw EReportFailed("Execução interrompida pelo usuário (Ctrl-C).");
}

}  // namespace nrw::nrwhost
