// The host's format settings: one object, pt-BR by default. Nothing here touches the C locale.
#pragma once

#include <string>
#include "nrw/rtl/export.h"

namespace nrw {

struct NRW_API TFormatSettings {
  char DecimalSeparator = ',';
  char ThousandSeparator = '.';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string ShortTimeFormat = "hh:nn";
};

// The settings in force in the process. The host may replace them before a run; reads are cheap.
NRW_API const TFormatSettings& FormatSettings();
NRW_API void SetFormatSettings(const TFormatSettings& settings);

}  // namespace nrw
