#include "nrw/rtl/string_conv.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "nrw/rtl/exceptions.h"

namespace nrw {
namespace {

struct IntCase {
  std::string text;
  std::optional<int64_t> expected;  // nullopt: not a 32-bit whole number
};

void PrintTo(const IntCase& c, std::ostream* os) {
  *os << "'" << c.text << "'";
}

class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, AcceptsOnlyDecimalWholeNumbersWithin32Bits) {
  const IntCase& c = GetParam();
  EXPECT_EQ(StrToIntDef(c.text, -999), c.expected.value_or(-999)) << "'" << c.text << "'";
  int32_t result = 12;
  ASSERT_EQ(TryStrToInt(c.text, result), c.expected.has_value()) << "'" << c.text << "'";
  if (c.expected) {
    EXPECT_EQ(StrToInt(c.text), *c.expected);
  } else {
    EXPECT_THROW(StrToInt(c.text), EConvertError);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIntTest,
    ::testing::Values(
        IntCase{"3", 3}, IntCase{"-3", -3}, IntCase{"+3", 3}, IntCase{" 3 ", 3},
        IntCase{"\t42\n", 42}, IntCase{"0007", 7}, IntCase{"0", 0}, IntCase{"-0", 0},
        IntCase{"2147483647", 2147483647}, IntCase{"-2147483648", -2147483648LL},
        IntCase{"", std::nullopt}, IntCase{"   ", std::nullopt}, IntCase{"1,3", std::nullopt},
        IntCase{"2-5", std::nullopt}, IntCase{"2; 4", std::nullopt}, IntCase{"abc", std::nullopt},
        IntCase{"99999999999", std::nullopt}, IntCase{"2147483648", std::nullopt},
        IntCase{"-2147483649", std::nullopt}, IntCase{"99999999999999999999999", std::nullopt},
        IntCase{"0x10", std::nullopt}, IntCase{"$10", std::nullopt}, IntCase{"1e3", std::nullopt},
        IntCase{"1.0", std::nullopt}, IntCase{"+", std::nullopt}, IntCase{"-", std::nullopt},
        IntCase{"+-3", std::nullopt}, IntCase{"- 3", std::nullopt}, IntCase{"3 4", std::nullopt},
        IntCase{"３", std::nullopt}));

TEST(StrToIntTest, MessageNamesTheText) {
  try {
    StrToInt("1,3");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("'1,3'"), std::string::npos) << e.what();
  }
}

TEST(StrToInt64Test, CoversTheWholeRange) {
  int64_t value = 0;
  EXPECT_TRUE(TryStrToInt64("9223372036854775807", value));
  EXPECT_EQ(value, std::numeric_limits<int64_t>::max());
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", value));
  EXPECT_EQ(value, std::numeric_limits<int64_t>::min());
  EXPECT_TRUE(TryStrToInt64("99999999999", value));
  EXPECT_EQ(value, 99999999999LL);
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", value));
  EXPECT_FALSE(TryStrToInt64("-9223372036854775809", value));
  EXPECT_FALSE(TryStrToInt64("18446744073709551616", value));
  EXPECT_THROW(StrToInt64("x"), EConvertError);
}

struct FloatCase {
  std::string text;
  std::optional<double> expected;
};

void PrintTo(const FloatCase& c, std::ostream* os) {
  *os << "'" << c.text << "'";
}

class StrToFloatTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(StrToFloatTest, ReadsDecimalsWithTheSettingsSeparator) {
  const FloatCase& c = GetParam();
  double result = -1;
  ASSERT_EQ(TryStrToFloat(c.text, result), c.expected.has_value()) << "'" << c.text << "'";
  if (c.expected) {
    EXPECT_EQ(result, *c.expected) << c.text;
    EXPECT_EQ(StrToFloat(c.text), *c.expected);
  } else {
    EXPECT_THROW(StrToFloat(c.text), EConvertError);
  }
}

INSTANTIATE_TEST_SUITE_P(
    PtBr, StrToFloatTest,
    ::testing::Values(FloatCase{"18,5", 18.5}, FloatCase{"-18,5", -18.5}, FloatCase{"+2", 2},
                      FloatCase{" 0,1 ", 0.1}, FloatCase{",5", 0.5}, FloatCase{"5,", 5},
                      FloatCase{"1,5E3", 1500}, FloatCase{"1e-2", 0.01}, FloatCase{"0007", 7},
                      FloatCase{"1.5", std::nullopt}, FloatCase{"1.234,5", std::nullopt},
                      FloatCase{"", std::nullopt}, FloatCase{",", std::nullopt},
                      FloatCase{"1,2,3", std::nullopt}, FloatCase{"abc", std::nullopt},
                      FloatCase{"inf", std::nullopt}, FloatCase{"nan", std::nullopt},
                      FloatCase{"1e", std::nullopt}, FloatCase{"1e+", std::nullopt},
                      FloatCase{"1e400", std::nullopt}, FloatCase{"0x1p3", std::nullopt},
                      FloatCase{"1 2", std::nullopt}));

TEST(StrToFloatTest, AcceptsADotWhenItIsNotTheThousandsSeparator) {
  TFormatSettings settings;
  settings.ThousandSeparator = ' ';
  double value = 0;
  EXPECT_TRUE(TryStrToFloat("1.5", value, settings));
  EXPECT_EQ(value, 1.5);
  EXPECT_TRUE(TryStrToFloat("1,25", value, settings));
  EXPECT_EQ(value, 1.25);
  EXPECT_FALSE(TryStrToFloat("1.5,5", value, settings));
}

TEST(IntToStrTest, GivesDecimalText) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

}  // namespace
}  // namespace nrw
