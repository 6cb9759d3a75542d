#include "support/fault_injector.h"

#include <algorithm>
#include <atomic>

namespace nrw::test_support {
namespace {

// The injector is a plain function: its state is the program's.
std::array<std::atomic<size_t>, kFaultSiteCount> g_calls{};
std::array<std::atomic<size_t>, kFaultSiteCount> g_before_print{};
std::atomic<bool> g_printed{false};
std::atomic<size_t> g_fail_site{0};
std::atomic<size_t> g_fail_call{0};
std::atomic<bool> g_fired{false};

bool CountAndDecide(TFaultSite site) noexcept {
  const auto index = static_cast<size_t>(site);
  if (site == TFaultSite::RepPrintSection && !g_printed.exchange(true)) {
    for (size_t i = 0; i < kFaultSiteCount; ++i) g_before_print[i].store(g_calls[i].load());
  }
  const size_t call = g_calls[index].fetch_add(1) + 1;
  if (g_fail_call.load() == 0 || index != g_fail_site.load() || call != g_fail_call.load()) {
    return false;
  }
  g_fired.store(true);
  return true;
}

}  // namespace

TFaultInjection::TFaultInjection() : previous_(InstallFaultInjector(&CountAndDecide)) {
  CountOnly();
}

TFaultInjection::~TFaultInjection() {
  InstallFaultInjector(previous_);
}

void TFaultInjection::FailAt(TFaultSite site, size_t call) {
  for (auto& calls : g_calls) calls.store(0);
  for (auto& calls : g_before_print) calls.store(0);
  g_printed.store(false);
  g_fired.store(false);
  g_fail_site.store(static_cast<size_t>(site));
  g_fail_call.store(call);
}

size_t TFaultInjection::Calls(TFaultSite site) const {
  return g_calls[static_cast<size_t>(site)].load();
}

size_t TFaultInjection::CallsBeforeFirstPrint(TFaultSite site) const {
  return g_before_print[static_cast<size_t>(site)].load();
}

std::vector<size_t> CallsToFail(size_t calls) {
  constexpr size_t kFirstCalls = 24;
  constexpr size_t kLastCalls = 8;
  constexpr size_t kStrideRuns = 16;
  constexpr size_t kEveryCallUpTo = 64;
  if (calls <= kEveryCallUpTo) {
    std::vector<size_t> every(calls);
    for (size_t call = 1; call <= calls; ++call) every[call - 1] = call;
    return every;
  }
  std::vector<size_t> chosen;
  for (size_t call = 1; call <= kFirstCalls; ++call) chosen.push_back(call);
  const size_t last_from = calls - kLastCalls + 1;
  const size_t stride = (last_from - kFirstCalls) / (kStrideRuns + 1);
  for (size_t run = 1; run <= kStrideRuns; ++run) chosen.push_back(kFirstCalls + run * stride);
  for (size_t call = last_from; call <= calls; ++call) chosen.push_back(call);
  return chosen;
}

bool TFaultInjection::Fired() const {
  return g_fired.load();
}

}  // namespace nrw::test_support
