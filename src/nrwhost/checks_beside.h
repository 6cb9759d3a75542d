// TChecksBeside: the period's checks of a one-process run on a thread and a connection of their
// own while the report prints on the run's connection, told as if they had run first.
//
// Started only where the run's connection gives a reader of the very moment it reads
// (OpenSideReader): on a server's read-only transaction a connection reading its exported
// snapshot; on a read-only SQLite file a new connection, which takes its own snapshot, the run's
// one as long as nobody committed since the run's began: the run's connection is asked so
// (SnapshotIsCurrent) once the reader has taken it, and reads a new snapshot after, the one the
// report prints, so the print may go on while others commit. Elsewhere Start gives null and the
// run checks first on its own connection: ODBC, and a file that someone committed to meanwhile.
//
// What the checks write (their warnings) is held until Report, which the run calls before it
// shows any progress, after the print and when the print fails: it waits for the checks, writes
// their text to `err` once, and raises their failure as they raised it, at every call. So a run
// whose checks fail ends with their warnings and error, and writes nothing, whatever the print
// did meanwhile.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

namespace nrw {
class IConnection;
}  // namespace nrw

namespace nrw::nrwhost {

class TChecksBeside {
 public:
  using TChecks = std::function<void(IConnection& connection, std::ostream& err)>;

  // Null where the checks cannot read the run's moment beside it (above): check first then.
  [[nodiscard]] static std::unique_ptr<TChecksBeside> Start(IConnection& run, TChecks checks);

  TChecksBeside(std::unique_ptr<IConnection> reader, TChecks checks);
  ~TChecksBeside();  // waits for the checks
  TChecksBeside(const TChecksBeside&) = delete;
  TChecksBeside& operator=(const TChecksBeside&) = delete;

  // The checks have ended, well or not; neither waits.
  bool Done() const { return done_.load(std::memory_order_acquire); }
  bool Failed() const { return Done() && failure_ != nullptr; }
  // Waits for the checks, writes what they said (the first time), raises their failure.
  void Report(std::ostream& err);
  // Waits for the checks, then runs `more` on their reader (the run's moment) on this thread.
  void OnReader(const std::function<void(IConnection& connection)>& more);

 private:
  std::unique_ptr<IConnection> reader_;
  TChecks checks_;
  std::ostringstream said_;
  std::exception_ptr failure_;
  std::atomic<bool> done_{false};
  bool reported_ = false;
  std::thread thread_;  // last: started once the rest is made
};

}  // namespace nrw::nrwhost
