// Guards that put a dataset back as they found it, on every path out of a scope.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "nrw/data/dataset.h"
#include "nrw/rtl/export.h"

namespace nrw {

// Sets new index field names and restores the previous ones when the scope ends.
class NRW_API TIndexFieldNamesGuard {
 public:
  TIndexFieldNamesGuard(TDataSet& dataset, std::string_view names);
  ~TIndexFieldNamesGuard();
  TIndexFieldNamesGuard(const TIndexFieldNamesGuard&) = delete;
  TIndexFieldNamesGuard& operator=(const TIndexFieldNamesGuard&) = delete;
  const std::string& Saved() const { return saved_; }

 private:
  TDataSet& dataset_;
  std::string saved_;
};

// Runs a callable when the scope ends (a range cancelled, a state restored), like a finally
// block: when the scope ends normally an error of the callable propagates; while another
// exception is already passing, the callable's own error is dropped so the first one wins.
template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F f) : f_(std::move(f)), exceptions_(std::uncaught_exceptions()) {}
  ~TScopeExit() noexcept(false) {
    if (std::uncaught_exceptions() > exceptions_) {
      try {
        f_();
      } catch (...) {
      }
    } else {
      f_();
    }
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  F f_;
  int exceptions_;
};

}  // namespace nrw
