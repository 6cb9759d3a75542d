#include "nrwhost/checks_beside.h"

#include <utility>

#include "nrw/data/connection.h"

namespace nrw::nrwhost {

std::unique_ptr<TChecksBeside> TChecksBeside::Start(IConnection& run, TChecks checks) {
  std::unique_ptr<IConnection> reader = run.OpenSideReader();
  if (reader == nullptr) return nullptr;
  // The reader's snapshot is taken: it is the run's if nobody committed since the run's began.
  if (!run.SnapshotIsCurrent()) return nullptr;
  return std::make_unique<TChecksBeside>(std::move(reader), std::move(checks));
}

TChecksBeside::TChecksBeside(std::unique_ptr<IConnection> reader, TChecks checks)
    : reader_(std::move(reader)), checks_(std::move(checks)), thread_([this] {
        try {
          checks_(*reader_, said_);
        } catch (...) {
          failure_ = std::current_exception();
        }
        done_.store(true, std::memory_order_release);
      }) {}

TChecksBeside::~TChecksBeside() {
  if (thread_.joinable()) thread_.join();
}

void TChecksBeside::Report(std::ostream& err) {
  if (thread_.joinable()) thread_.join();
  if (!reported_) {
    reported_ = true;
    err << said_.str();
  }
  if (failure_) std::rethrow_exception(failure_);
}

void TChecksBeside::OnReader(const std::function<void(IConnection& connection)>& more) {
  if (thread_.joinable()) thread_.join();
  more(*reader_);
}

}  // namespace nrw::nrwhost
