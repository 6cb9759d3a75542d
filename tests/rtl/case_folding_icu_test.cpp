// The folding table of the builds without ICU against the ICU of this build, code point by code
// point, and against the Unicode data file it is generated from: a difference names the code
// point and what ICU (or the file) folds it to.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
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

std::string Shown(const std::u32string& text) {
  std::ostringstream shown;
  shown << std::hex << std::uppercase;
  for (const char32_t c : text) shown << " U+" << static_cast<uint32_t>(c);
  return shown.str();
}

struct TDataFile {
  std::map<char32_t, std::u32string> FullFoldings;  // statuses C and F
  std::map<char32_t, int> Listed;                   // every code point, with its line
};

// CaseFolding.txt: "code; status; mapping; # name", code points in hexadecimal.
TDataFile ReadDataFile(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path << " (Debian package unicode-data)";
  TDataFile data;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::string code, status, mapping;
    if (!std::getline(fields, code, ';') || !std::getline(fields, status, ';') ||
        !std::getline(fields, mapping, ';')) {
      continue;
    }
    const auto from = static_cast<char32_t>(std::stoul(code, nullptr, 16));
    data.Listed.emplace(from, number);
    if (status.find_first_of("CF") == std::string::npos) continue;
    std::u32string to;
    std::istringstream targets(mapping);
    for (std::string target; targets >> target;) {
      to.push_back(static_cast<char32_t>(std::stoul(target, nullptr, 16)));
    }
    data.FullFoldings[from] = to;
  }
  return data;
}

// Every code point the data file lists folds in the table as the file's full folding says and as
// ICU folds it: the generated table, the data it came from and the ICU of the build agree.
TEST(CaseFoldingTableTest, AgreesWithTheDataFileAndIcuOnEveryListedCodePoint) {
  const TDataFile data = ReadDataFile(NRW_CASE_FOLDING_DATA);
  ASSERT_GT(data.FullFoldings.size(), 1000u) << NRW_CASE_FOLDING_DATA;
  int differences = 0;
  for (const auto& [code_point, line] : data.Listed) {
    std::u32string table;
    AppendFolded(code_point, table);
    const auto full = data.FullFoldings.find(code_point);
    const std::u32string expected =
        full == data.FullFoldings.end() ? std::u32string(1, code_point) : full->second;
    const std::u32string icu = IcuFolded(code_point);
    if ((table != expected || table != icu) && ++differences <= 20) {
      ADD_FAILURE() << "line " << line << ": U+" << std::hex << std::uppercase
                    << static_cast<uint32_t>(code_point) << " folds in the table to" << Shown(table)
                    << ", in the file to" << Shown(expected) << ", in ICU to" << Shown(icu);
    }
  }
  EXPECT_EQ(differences, 0);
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
