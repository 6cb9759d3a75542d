// Display text of a CFOP code: the base code's first digit apart ("5.102"), and a breakdown
// suffix apart again ("5.102.001"). A text that is no 4- or 7-digit code is shown as given, so
// that bad data stays visible instead of being reshaped.

#include <algorithm>
#include <string>

#include "nrw/book/cfop_format.h"

namespace nrw {

std::string FormatarCFOP(std::string_view codigo) {
  const bool digits =
      std::all_of(codigo.begin(), codigo.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return std::string(codigo);
  const std::string code(codigo);
  if (code.size() == 4) return code.substr(0, 1) + "." + code.substr(1);
  if (code.size() == 7) return code.substr(0, 1) + "." + code.substr(1, 3) + "." + code.substr(4);
  return code;
}

}  // namespace nrw
