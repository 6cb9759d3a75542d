#include "nrwhost/emission_time.h"

#include <fmt/format.h>

#include <ctime>

#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {

TDateTime ParseEmission(std::string_view text) {
  TDateTime result;
  if (TryStrToDateTime(text, result) || TryStrToDate(text, result)) return result;
  throw EUsage(fmt::format("--now: data e hora inválida: '{}' (use dd/mm/aaaa hh:nn)", text));
}

TDateTime CurrentLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return TDateTime(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).Value +
                   EncodeTime(local.tm_hour, local.tm_min, local.tm_sec % 60, 0).Value);
}

TDateTime EmissionFor(std::string_view text) {
  return text.empty() ? CurrentLocalTime() : ParseEmission(text);
}

}  // namespace nrw::nrwhost
