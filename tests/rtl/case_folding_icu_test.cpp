// The folding table of the builds without ICU against the ICU of this build, code point by code
// point: a difference names the code point and what ICU folds it to (the entry to fix).
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <string>

#include "rtl/case_folding.h"

namespace nrw::unicode {
namespace {

std::u32string IcuFolded(char32_t code_point) {
  icu::UnicodeString text(static_cast<UChar32>(code_point));
  text.foldCase(U_FOLD_CASE_DEFAULT);
  std::u32string folded;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    folded.push_back(static_cast<char32_t>(text.char32At(i)));
  }
  return folded;
}

TEST(CaseFoldingTableTest, FoldsEveryCodePointAsIcuDoes) {
  int differences = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates are no characters
    std::u32string table;
    AppendFolded(c, table);
    const std::u32string icu = IcuFolded(c);
    if (table != icu && ++differences <= 20) {
      std::string expected;
      for (const char32_t f : icu) expected += " U+" + std::to_string(static_cast<uint32_t>(f));
      ADD_FAILURE() << "code point " << static_cast<uint32_t>(c) << " folds to" << expected;
    }
  }
  EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace nrw::unicode
