// UTF-8 text helpers. Case-insensitive operations use full Unicode case folding, so
// "SAÍDA" equals "saída".
#pragma once

#include <string>
#include <string_view>
#include "nrw/rtl/export.h"

namespace nrw {

NRW_API std::string UpperCase(std::string_view text);
NRW_API std::string LowerCase(std::string_view text);
NRW_API bool SameText(std::string_view a, std::string_view b);
NRW_API int CompareText(std::string_view a, std::string_view b);         // <0, 0, >0, case folded
NRW_API bool ContainsText(std::string_view text, std::string_view sub);  // sub anywhere in text
NRW_API std::string Trim(std::string_view text);  // blanks and control characters at both ends
NRW_API std::string_view TrimView(std::string_view text);

// Transparent case-insensitive hash and equality, for maps keyed by names.
struct NRW_API TextHashNoCase {
  using is_transparent = void;
  size_t operator()(std::string_view s) const;
};
struct NRW_API TextEqualNoCase {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};

}  // namespace nrw
