#include "nrw/rtl/fault_points.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <string>

namespace nrw {
namespace {

std::atomic<TFaultInjector> g_injector{nullptr};

}  // namespace

std::string_view FaultSiteName(TFaultSite site) {
  static constexpr std::array<std::string_view, kFaultSiteCount> kNames = {
      "ExecutarSQL",     "RefreshSQL",   "Processar", "CriarDMNovo",
      "RepPrintSection", "RepEndOfPage", "Post",      "gravação de arquivo"};
  return kNames.at(static_cast<size_t>(site));
}

TFaultInjector InstallFaultInjector(TFaultInjector injector) {
  return g_injector.exchange(injector);
}

bool FaultInjected(TFaultSite site) noexcept {
  const TFaultInjector injector = g_injector.load(std::memory_order_relaxed);
  return injector != nullptr && injector(site);
}

bool OutputWriteFaultInjected() noexcept {
  if (!FaultInjected(TFaultSite::OutputWrite)) return false;
  errno = ENOSPC;
  return true;
}

std::string FaultMessage(TFaultSite site) {
  return std::string(FaultSiteName(site)) + ": falha simulada";
}

}  // namespace nrw
