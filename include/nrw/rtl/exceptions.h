// Exception kinds of the run-time library. Every error the platform raises derives from
// Exception and carries a UTF-8 message meant for the user (Portuguese, naming the bad value).
#pragma once

#include <stdexcept>
#include <string>
#include "nrw/rtl/export.h"

namespace nrw {

class NRW_API Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A class-testing conversion failed (a table of the other kind, a module of another class).
class NRW_API EInvalidCast : public Exception {
 public:
  using Exception::Exception;
};

// A dataset operation failed: field not found, closed dataset, wrong state.
class NRW_API EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// A text or value could not be converted to the requested kind.
class NRW_API EConvertError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace nrw
