#include "nrwhost/interrupt.h"

#include <atomic>

#include "nrw/data/postgresql_connection.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {

namespace {

std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnInterrupt(int signal_number) {
  int none = 0;
  if (!g_received.compare_exchange_strong(none, signal_number)) {
    // The second signal: the user does not want to wait for the run to unwind.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  CancelRunningServerStatement();
}

}  // namespace

TInterruptGuard::TInterruptGuard() {
  g_received.store(0);
  // std::signal keeps interrupted system calls restarting (BSD semantics) where the C library
  // has them, and is the one interface Windows has too.
  previous_interrupt_ = std::signal(SIGINT, OnInterrupt);
  previous_terminate_ = std::signal(SIGTERM, OnInterrupt);
}

TInterruptGuard::~TInterruptGuard() {
  std::signal(SIGTERM, previous_terminate_);
  std::signal(SIGINT, previous_interrupt_);
}

bool TInterruptGuard::Interrupted() {
  return g_received.load() != 0;
}

int TInterruptGuard::Received() {
  return g_received.load();
}

void TInterruptGuard::CheckNotInterrupted() {
  if (Interrupted()) throw EReportFailed(InterruptedText() + ".");
}

std::string TInterruptGuard::InterruptedText() {
  return Received() == SIGTERM ? "Execução interrompida (SIGTERM)"
                               : "Execução interrompida pelo usuário (Ctrl-C)";
}

}  // namespace nrw::nrwhost
