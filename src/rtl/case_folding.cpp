#include "rtl/case_folding.h"

#include <algorithm>
#include <iterator>

#include "rtl/case_folding_table.h"

namespace nrw::unicode {

void AppendFolded(char32_t code_point, std::u32string& out) {
  using table::kFoldings;
  const auto* const end = std::end(kFoldings);
  const auto* const found = std::lower_bound(
      std::begin(kFoldings), end, code_point,
      [](const table::TFolding& folding, char32_t value) { return folding.From < value; });
  if (found == end || found->From != code_point) {
    out.push_back(code_point);
    return;
  }
  for (const char32_t c : found->To) {
    if (c != 0) out.push_back(c);
  }
}

}  // namespace nrw::unicode
