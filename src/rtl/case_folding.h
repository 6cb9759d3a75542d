// Unicode full case folding (CaseFolding.txt, statuses C and F) as a table, for the platforms
// that have no ICU (Windows): the same folded text as ICU's foldCase(U_FOLD_CASE_DEFAULT), code
// point by code point. Generated from ICU 72 (Unicode 15.0); a test on Linux compares every code
// point with the ICU of the build.
#pragma once

#include <string>

namespace nrw::unicode {

// Appends the folded form of the code point (itself when it has none) to `out`.
void AppendFolded(char32_t code_point, std::u32string& out);

}  // namespace nrw::unicode
