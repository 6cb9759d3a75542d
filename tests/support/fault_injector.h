// The test programs' fault injector: counts the calls of every host service while it is
// installed and makes the Nth call of one of them fail (see rtl/fault_points.h).
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "nrw/rtl/fault_points.h"

namespace nrw::test_support {

class TFaultInjection {
 public:
  TFaultInjection();  // installed, counting, failing nothing
  ~TFaultInjection();
  TFaultInjection(const TFaultInjection&) = delete;
  TFaultInjection& operator=(const TFaultInjection&) = delete;

  // Counts from zero again; the `call`th call of `site` from now on fails (0: none does).
  void FailAt(TFaultSite site, size_t call);
  void CountOnly() { FailAt(TFaultSite::ExecutarSQL, 0); }

  size_t Calls(TFaultSite site) const;  // calls since the last FailAt
  // The calls of `site` made before the first RepPrintSection since the last FailAt.
  size_t CallsBeforeFirstPrint(TFaultSite site) const;
  bool Fired() const;  // the failure was injected

 private:
  TFaultInjector previous_;
};

// The calls of a service that a walk fails in turn: every one of the first 24 and of the last 8,
// and 16 at a stride between, so that a service called thousands of times (the writes) still
// costs a few dozen runs while its first calls (each file's first writes, each company's set-up)
// and its last (each file closed, one after the other) are all tried. Every call when there are
// 64 or fewer.
std::vector<size_t> CallsToFail(size_t calls);

inline constexpr std::array<TFaultSite, kFaultSiteCount> kAllFaultSites = {
    TFaultSite::ExecutarSQL, TFaultSite::RefreshSQL,      TFaultSite::ProviderCompute,
    TFaultSite::CriarDMNovo, TFaultSite::RepPrintSection, TFaultSite::RepEndOfPage,
    TFaultSite::DataSetPost, TFaultSite::OutputWrite};

}  // namespace nrw::test_support
