// The two ways a command of nrwhost fails, and the exit status each gives.
//
// EUsage (status 2): the user asked for something that cannot be done as asked: an unknown
// option or parameter, an unreadable value, a missing or foreign file, a database the report
// cannot read.
// EReportFailed (status 1): the report itself raised while running or being written; its
// message is kept exactly as the report raised it.
// main prints either message on one line, prefixed "nrwhost: ", and nothing else.
#pragma once

#include <string>

#include "nrw/rtl/exceptions.h"

namespace nrw::nrwhost {

// `check` ends with status 1 for a book that is not fit for the report.
enum ExitStatus : int { kExitOk = 0, kExitReportFailed = 1, kExitBookUnfit = 1, kExitUsage = 2 };

class EUsage : public Exception {
 public:
  using Exception::Exception;
};

class EReportFailed : public Exception {
 public:
  using Exception::Exception;
};

// Runs the step and turns any failure but EUsage into EUsage with the same message: for the
// set-up steps, where everything that can go wrong is the user's input.
template <class Step>
auto AsUsage(Step&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const EUsage&) {
    throw;
  } catch (const std::exception& error) {
    throw EUsage(error.what());
  }
}

}  // namespace nrw::nrwhost
