// The display form of a CFOP code, as the fiscal book's reports show it.
#pragma once

#include <string>
#include <string_view>
#include "nrw/rtl/export.h"

namespace nrw {

// Display text of a CFOP code: "5102" -> "5.102", "5102001" -> "5.102.001"; other texts as given.
NRW_API std::string FormatarCFOP(std::string_view codigo);

}  // namespace nrw
