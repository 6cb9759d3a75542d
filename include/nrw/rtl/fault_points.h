// Fault points: the calls of the host's services that a test can make fail on purpose, so that
// every failure path of a real run is walked (the error reaching nrwhost, the objects freed,
// the datasets put back, no output left behind). Each service asks FaultInjected at its start
// and, when told to, fails the way it fails for real: with its own exception type, an output
// write through the same error path as a full disk.
//
// Only test programs install an injector (tests/support/fault_injector.h); the programs a user
// runs have none, no setting or variable turns one on, and a fault point costs them one relaxed
// load of a null pointer.
#pragma once

#include <cstddef>
#include <string_view>
#include "nrw/rtl/export.h"

namespace nrw {

enum class TFaultSite {
  ExecutarSQL,
  RefreshSQL,
  ProviderCompute,  // a data provider's Processar
  CriarDMNovo,
  RepPrintSection,
  RepEndOfPage,
  DataSetPost,
  OutputWrite,  // a write, flush or close of an output file
};
inline constexpr size_t kFaultSiteCount = 8;

NRW_API std::string_view FaultSiteName(TFaultSite site);

// Answers, at each call of a service, whether that call must fail. Called on the service's
// thread; it must not throw.
using TFaultInjector = bool (*)(TFaultSite site) noexcept;

// Installs the injector (nullptr: none); returns the previous one.
NRW_API TFaultInjector InstallFaultInjector(TFaultInjector injector);

// True when this call of the service must fail.
NRW_API bool FaultInjected(TFaultSite site) noexcept;

// True when this write, flush or close of an output must fail; errno is then ENOSPC, so that the
// failure takes the path, and the words, of a full disk.
NRW_API bool OutputWriteFaultInjected() noexcept;

// The message of an injected failure: "<service>: falha simulada".
NRW_API std::string FaultMessage(TFaultSite site);

}  // namespace nrw
