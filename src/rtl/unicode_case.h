// Case mapping and full case folding of UTF-8 text beyond ASCII, by the platform: ICU on
// Linux; on Windows the system's case mapping (LCMapStringEx, invariant locale) and the folding
// table of case_folding.h. Bytes that are no valid UTF-8 read as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace nrw::unicode {

std::string Upper(std::string_view text);
std::string Lower(std::string_view text);
std::string Fold(std::string_view text);
// <0, 0, >0: the folded texts compared in UTF-16 code unit order, as ICU's caseCompare does.
int CompareFolded(std::string_view a, std::string_view b);

}  // namespace nrw::unicode
