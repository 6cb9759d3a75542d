// Company codes written as the selection syntax reads them back: runs of consecutive codes as
// "first-last", the rest one by one ({1, 2, 3, 5} -> "1-3" and "5"). The codes come sorted and
// distinct; the caller picks the separator (", " for a message, "," for --company).
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace nrw::nrwhost {

template <typename Code>
std::string CodeRangesText(const std::vector<Code>& codes, std::string_view separator) {
  std::string text;
  for (size_t i = 0; i < codes.size();) {
    size_t last = i;
    while (last + 1 < codes.size() && codes[last + 1] == codes[last] + 1) ++last;
    if (!text.empty()) text += separator;
    text += last == i ? fmt::format("{}", codes[i]) : fmt::format("{}-{}", codes[i], codes[last]);
    i = last + 1;
  }
  return text;
}

}  // namespace nrw::nrwhost
