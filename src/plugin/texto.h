// Text helpers of the report logic.
#pragma once

#include <string>
#include <string_view>

#include "nrw/rtl/number_format.h"
#include "plugin/layout_objects.h"

namespace nrw::plugin {

// `count` characters from the 1-based position `start`; past the end gives what there is
// (possibly nothing), never an error.
inline std::string Copiar(std::string_view text, size_t start, size_t count) {
  if (start == 0 || start > text.size()) return {};
  return std::string(text.substr(start - 1, count));
}

// An amount as every line of the report shows it.
inline std::string FormatarValor(double valor) {
  return FormatFloat(layout::FormatoValor, valor);
}

}  // namespace nrw::plugin
