#include "nrw/rtl/text.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

namespace nrw {
namespace {

struct PairCase {
  std::string a, b;
  bool same;
};

void PrintTo(const PairCase& c, std::ostream* os) {
  *os << c.a << " / " << c.b;
}

class SameTextTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(SameTextTest, ComparesFoldingCase) {
  const PairCase& c = GetParam();
  EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
  EXPECT_EQ(SameText(c.b, c.a), c.same);
  EXPECT_EQ(CompareText(c.a, c.b) == 0, c.same);
  EXPECT_EQ(TextEqualNoCase{}(c.a, c.b), c.same);
  if (c.same) {
    EXPECT_EQ(TextHashNoCase{}(c.a), TextHashNoCase{}(c.b));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SameTextTest,
    ::testing::Values(PairCase{"SAÍDA", "saída", true}, PairCase{"Saída", "SAÍDA", true},
                      PairCase{"CodigoCFOP", "CODIGOCFOP", true}, PairCase{"", "", true},
                      PairCase{"ÇÃO", "ção", true}, PairCase{"straße", "STRASSE", true},
                      PairCase{"saida", "saída", false}, PairCase{"abc", "abcd", false},
                      PairCase{"", "a", false}, PairCase{"ORIGEM", "ORIGEN", false},
                      PairCase{"a b", "A  B", false}));

TEST(CompareTextTest, OrdersFoldedText) {
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("ABD", "abc"), 0);
  EXPECT_LT(CompareText("ab", "ABC"), 0);
  EXPECT_LT(CompareText("Zebra", "árvore"), 0);  // by code point, not by dictionary order
  EXPECT_GT(CompareText("SAÍDA", "saida"), 0);
  EXPECT_EQ(CompareText("ÉTICA", "ética"), 0);
}

struct ContainsCase {
  std::string text, sub;
  bool contains;
};

void PrintTo(const ContainsCase& c, std::ostream* os) {
  *os << c.text << " / " << c.sub;
}

class ContainsTextTest : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(ContainsTextTest, FindsTheSubTextAnywhereFoldingCase) {
  const ContainsCase& c = GetParam();
  EXPECT_EQ(ContainsText(c.text, c.sub), c.contains) << c.text << " / " << c.sub;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ContainsTextTest,
    ::testing::Values(ContainsCase{"1,2", "2", true}, ContainsCase{"1,2", "1", true},
                      ContainsCase{"1,2", "3", false}, ContainsCase{"abc", "", true},
                      ContainsCase{"", "", true}, ContainsCase{"", "a", false},
                      ContainsCase{"Total de SAÍDAS", "saídas", true},
                      ContainsCase{"saídas", "SAÍ", true}, ContainsCase{"saidas", "SAÍ", false},
                      ContainsCase{"ab", "abc", false}, ContainsCase{"Straße", "SS", true}));

struct CaseMapping {
  std::string text, upper, lower;
};

class CaseMappingTest : public ::testing::TestWithParam<CaseMapping> {};

TEST_P(CaseMappingTest, MapsUnicodeLetters) {
  const CaseMapping& c = GetParam();
  EXPECT_EQ(UpperCase(c.text), c.upper);
  EXPECT_EQ(LowerCase(c.text), c.lower);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CaseMappingTest,
    ::testing::Values(CaseMapping{"saída", "SAÍDA", "saída"},
                      CaseMapping{"Operação Fiscal", "OPERAÇÃO FISCAL", "operação fiscal"},
                      CaseMapping{"cfop 5.102", "CFOP 5.102", "cfop 5.102"},
                      CaseMapping{"", "", ""}, CaseMapping{"ÉÀÕÜ", "ÉÀÕÜ", "éàõü"}));

struct TrimCase {
  std::string text, trimmed;
};

void PrintTo(const TrimCase& c, std::ostream* os) {
  *os << "'" << c.text << "'";
}

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, RemovesBlanksAndControlsAtBothEnds) {
  EXPECT_EQ(Trim(GetParam().text), GetParam().trimmed);
  EXPECT_EQ(TrimView(GetParam().text), GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(Texts, TrimTest,
                         ::testing::Values(TrimCase{"  a b  ", "a b"}, TrimCase{"\t\r\nx\n", "x"},
                                           TrimCase{std::string("\0\x01y\x7f", 4), "y"},
                                           TrimCase{"", ""}, TrimCase{" \t ", ""},
                                           TrimCase{"saída ", "saída"},
                                           TrimCase{"inner\tkept", "inner\tkept"}));

TEST(TextHashNoCaseTest, KeysAMapByNameWithoutRegardToCase) {
  std::unordered_map<std::string, int, TextHashNoCase, TextEqualNoCase> map;
  map.emplace("CODIGOCFOP", 1);
  map.emplace("DescrOperação", 2);
  EXPECT_EQ(map.count(std::string_view("codigocfop")), 1u);
  EXPECT_EQ(map.find(std::string_view("DESCROPERAÇÃO"))->second, 2);
  EXPECT_EQ(map.count(std::string_view("CODIGO")), 0u);
  EXPECT_NE(TextHashNoCase{}("abc"), TextHashNoCase{}("abd"));
}

}  // namespace
}  // namespace nrw
