#include "nrw/rtl/number_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "nrw/rtl/string_conv.h"

namespace nrw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct MaskCase {
  std::string mask;
  double value;
  std::string expected;
};

void PrintTo(const MaskCase& c, std::ostream* os) {
  *os << c.mask << " of " << c.value;
}

class FormatFloatTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(FormatFloatTest, FormatsWithTheMask) {
  const MaskCase& c = GetParam();
  EXPECT_EQ(FormatFloat(c.mask, c.value), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, FormatFloatTest,
    ::testing::Values(MaskCase{"#,##0.00", 1234.5, "1.234,50"},
                      MaskCase{"#,##0.00", -1234.5, "-1.234,50"}, MaskCase{"#,##0.00", 0, "0,00"},
                      MaskCase{"#,##0.00", -0.0, "0,00"}, MaskCase{"#,##0.00", 1.005, "1,01"},
                      MaskCase{"#,##0.00", 2.675, "2,68"}, MaskCase{"#,##0.00", -2.675, "-2,68"},
                      MaskCase{"#,##0.00", -0.004, "0,00"}, MaskCase{"#,##0.00", -0.005, "-0,01"},
                      MaskCase{"#,##0.00", 0.5, "0,50"}, MaskCase{"#,##0.00", 999.995, "1.000,00"},
                      MaskCase{"#,##0.00", 100, "100,00"}, MaskCase{"#,##0.00", 1000, "1.000,00"},
                      MaskCase{"#,##0.00", 1234567.891, "1.234.567,89"},
                      MaskCase{"#,##0.00", 1e15, "1.000.000.000.000.000,00"},
                      MaskCase{"#,##0.00", 1e-300, "0,00"}, MaskCase{"#,##0.00", 5e-324, "0,00"},
                      MaskCase{"#,##0", 1234567, "1.234.567"}, MaskCase{"#,##0", 999.5, "1.000"},
                      MaskCase{"#,##0", -999.5, "-1.000"}));

INSTANTIATE_TEST_SUITE_P(
    RatesAndCodes, FormatFloatTest,
    ::testing::Values(MaskCase{"#0.00", 18, "18,00"}, MaskCase{"#0.00", 7.5, "7,50"},
                      MaskCase{"#0.00", 0, "0,00"}, MaskCase{"#0.00", 0.125, "0,13"},
                      MaskCase{"#0.00", 1234.5, "1234,50"}, MaskCase{"0000", 7, "0007"},
                      MaskCase{"0000", 12345, "12345"}, MaskCase{"0000", 0, "0000"},
                      MaskCase{"0000", 7.5, "0008"}, MaskCase{"0000", -7, "-0007"},
                      MaskCase{"000-000", 12345, "012-345"}, MaskCase{"#.##", 0.5, ",5"},
                      MaskCase{"#.##", 1, "1"}, MaskCase{"#.##", 1.234, "1,23"},
                      MaskCase{"0.0#", 1, "1,0"}, MaskCase{"0.0#", 1.25, "1,25"},
                      MaskCase{"0.0#", 1.255, "1,26"}, MaskCase{"0.", 2.5, "3"}));

INSTANTIATE_TEST_SUITE_P(
    SectionsAndLiterals, FormatFloatTest,
    ::testing::Values(
        MaskCase{"0.00;(0.00);zero", 5, "5,00"}, MaskCase{"0.00;(0.00);zero", -5, "(5,00)"},
        MaskCase{"0.00;(0.00);zero", 0, "zero"}, MaskCase{"0.00;(0.00);zero", 0.001, "zero"},
        MaskCase{"0.00;(0.00);zero", -0.001, "zero"}, MaskCase{"0.00;(0.00)", -0.001, "0,00"},
        MaskCase{"0.00;(0.00)", 0, "0,00"}, MaskCase{"0.00;;'nada'", -3, "-3,00"},
        MaskCase{"0.00;;'nada'", 0, "nada"}, MaskCase{"'R$ '#,##0.00", 1234.5, "R$ 1.234,50"},
        MaskCase{"'R$ '#,##0.00", -2, "-R$ 2,00"}, MaskCase{"\"kg\" 0.0", 2.25, "kg 2,3"},
        MaskCase{"0.0%", 12.5, "12,5%"}, MaskCase{"'a;b' 0", 4, "a;b 4"},
        MaskCase{"'0.00' 0", 4, "0.00 4"}, MaskCase{"0.00", kNaN, "NaN"},
        MaskCase{"#,##0.00", kInf, "INF"}, MaskCase{"#,##0.00", -kInf, "-INF"},
        MaskCase{"", 18.5, "18,5"}));

// Every value k/1000 with a final 5 (1.005, 2.675, ...) rounds up to the next cent: the rounding
// works on the decimal the user sees, not on its binary approximation.
TEST(FormatFloatRoundingTest, HalfCentsRoundAwayFromZero) {
  int failures = 0;
  for (int thousandths = 5; thousandths < 200000 && failures < 5; thousandths += 10) {
    const double value = thousandths / 1000.0;
    const int cents = (thousandths + 5) / 10;
    const std::string expected = std::to_string(cents / 100) + "," + (cents % 100 < 10 ? "0" : "") +
                                 std::to_string(cents % 100);
    if (FormatFloat("0.00", value) != expected || FormatFloat("0.00", -value) != "-" + expected) {
      ADD_FAILURE() << value << " gave " << FormatFloat("0.00", value);
      ++failures;
    }
  }
}

// Masks of placeholders only take a short way; an empty quoted literal ('') changes nothing in
// the text but sends the same mask the general way, so the two must agree on every value.
TEST(FormatFloatTest, PlaceholderMasksAgreeWithTheGeneralWay) {
  const char* const masks[] = {"#,##0.00",     "#0.00",  "0000", "#,##0.###",         "0.0",
                               "#,##0",        "00.000", "#.##", "#,##0.00;#,##0.00", "0.00;;0",
                               "###0.0#;0.0;#"};
  std::mt19937_64 random(20260701);
  std::vector<double> values = {0.0,   -0.0,    0.005, -0.005, 0.004999, 0.995,
                                9.995, 999.995, 1e15,  1e17,   1e21,     123456789.125,
                                -1e-7, 0.5,     2.5,   1e-320, 5e-5,     99999999999999.99};
  for (int i = 0; i < 20000; ++i) {
    const int cents = static_cast<int>(random() % 2000000001) - 1000000000;
    values.push_back(cents / 100.0);
    values.push_back(cents / 1000.0);
    values.push_back(
        std::ldexp(static_cast<double>(random() % 1000000), static_cast<int>(random() % 80) - 40));
  }
  int failures = 0;
  for (const char* mask : masks) {
    const std::string general = std::string(mask) + "''";
    for (const double value : values) {
      const std::string expected = FormatFloat(general, value);
      if (FormatFloat(mask, value) != expected && failures++ < 10) {
        ADD_FAILURE() << mask << " of " << value << ": " << FormatFloat(mask, value)
                      << " != " << expected;
      }
      if (FormatFloat(mask, -value) != FormatFloat(general, -value) && failures++ < 10) {
        ADD_FAILURE() << mask << " of " << -value;
      }
    }
  }
}

TEST(FormatFloatTest, HugeValuesGiveAllTheirDigits) {
  const std::string text = FormatFloat("#,##0.00", 1e300);
  // 301 integer digits in 101 groups, then the decimals.
  EXPECT_EQ(text.size(), 301u + 100u + 3u);
  EXPECT_EQ(text.substr(0, 6), "1.000.");
  EXPECT_EQ(text.substr(text.size() - 7), ".000,00");
  const std::string max = FormatFloat("0", DBL_MAX);
  EXPECT_EQ(max.size(), 309u);
  EXPECT_EQ(max.substr(0, 17), "17976931348623157");
}

TEST(FormatFloatTest, UsesTheSettingsSeparators) {
  TFormatSettings settings;
  settings.DecimalSeparator = '.';
  settings.ThousandSeparator = ',';
  EXPECT_EQ(FormatFloat("#,##0.00", 1234567.5, settings), "1,234,567.50");
}

struct HexCase {
  int64_t value;
  bool wide;
  int digits;
  std::string expected;
};

class IntToHexTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(IntToHexTest, GivesTheTwosComplementZeroFilled) {
  const HexCase& c = GetParam();
  const std::string text =
      c.wide ? IntToHex(c.value, c.digits) : IntToHex(static_cast<int32_t>(c.value), c.digits);
  EXPECT_EQ(text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, IntToHexTest,
    ::testing::Values(
        HexCase{-1, false, 8, "FFFFFFFF"}, HexCase{0, false, 8, "00000000"},
        HexCase{255, false, 2, "FF"}, HexCase{255, false, 1, "FF"}, HexCase{255, false, 4, "00FF"},
        HexCase{0, false, 0, "0"}, HexCase{-2147483648LL, false, 1, "80000000"},
        HexCase{0x7FFFFFFF, false, 10, "007FFFFFFF"}, HexCase{-1, true, 8, "FFFFFFFFFFFFFFFF"},
        HexCase{0x123456789ABLL, true, 4, "123456789AB"}, HexCase{48879, true, 8, "0000BEEF"}));

TEST(IntToHexTest, LiteralMinusOneTakesTheThirtyTwoBitForm) {
  EXPECT_EQ(IntToHex(-1, 8), "FFFFFFFF");
}

struct FloatTextCase {
  double value;
  std::string expected;
};

class FloatToStrTest : public ::testing::TestWithParam<FloatTextCase> {};

TEST_P(FloatToStrTest, GivesTheShortestTextUpTo15Digits) {
  EXPECT_EQ(FloatToStr(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FloatToStrTest,
    ::testing::Values(
        FloatTextCase{501, "501"}, FloatTextCase{18.5, "18,5"}, FloatTextCase{0.1 + 0.2, "0,3"},
        FloatTextCase{0.1, "0,1"}, FloatTextCase{-2.5, "-2,5"}, FloatTextCase{0, "0"},
        FloatTextCase{-0.0, "0"}, FloatTextCase{100, "100"},
        FloatTextCase{1234567.891, "1234567,891"}, FloatTextCase{1.0 / 3, "0,333333333333333"},
        FloatTextCase{2.0 / 3, "0,666666666666667"},
        FloatTextCase{999999999999999.0, "999999999999999"}, FloatTextCase{1e15, "1E15"},
        FloatTextCase{123456789012345678.0, "1,23456789012346E17"},
        FloatTextCase{0.00001, "0,00001"}, FloatTextCase{0.000012, "0,000012"},
        FloatTextCase{0.000001, "1E-6"}, FloatTextCase{-1.5e-7, "-1,5E-7"},
        FloatTextCase{1e300, "1E300"}, FloatTextCase{5e-324, "4,94065645841247E-324"},
        FloatTextCase{kNaN, "NaN"}, FloatTextCase{kInf, "INF"}, FloatTextCase{-kInf, "-INF"}));

TEST(FloatToStrTest, ReadsBackForValuesOfUpTo15Digits) {
  for (int i = -100000; i <= 100000; i += 7) {
    // i / 10^k is the double nearest to a decimal of at most 6 digits.
    for (const double divisor : {1.0, 1e2, 1e3, 1e5, 1e9, 1e-7}) {
      const double value = i / divisor;
      double back = 0;
      ASSERT_TRUE(TryStrToFloat(FloatToStr(value), back)) << FloatToStr(value);
      ASSERT_EQ(back, value) << FloatToStr(value);
    }
  }
}

TEST(FloatToStrTest, UsesTheSettingsDecimalSeparator) {
  TFormatSettings settings;
  settings.DecimalSeparator = '.';
  EXPECT_EQ(FloatToStr(18.5, settings), "18.5");
  EXPECT_EQ(FloatToStr(1.5e20, settings), "1.5E20");
}

}  // namespace
}  // namespace nrw
