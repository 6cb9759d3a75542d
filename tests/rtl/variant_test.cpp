#include "nrw/rtl/variant.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "nrw/rtl/exceptions.h"

namespace nrw {
namespace {

TEST(VariantTest, KindsOfTheConstructors) {
  EXPECT_EQ(Variant().VarType(), TVarType::varNull);
  EXPECT_TRUE(Variant().IsNull());
  EXPECT_EQ(Variant(true).VarType(), TVarType::varBoolean);
  EXPECT_EQ(Variant(int32_t{5}).VarType(), TVarType::varInteger);
  EXPECT_EQ(Variant(int64_t{5}).VarType(), TVarType::varInt64);
  EXPECT_EQ(Variant(5.0).VarType(), TVarType::varDouble);
  EXPECT_EQ(Variant("x").VarType(), TVarType::varString);
  EXPECT_EQ(Variant(std::string_view("x")).VarType(), TVarType::varString);
  EXPECT_EQ(Variant(TDateTime(1)).VarType(), TVarType::varDate);
  EXPECT_EQ(VarTypeName(TVarType::varString), "String");
  EXPECT_EQ(VarTypeName(TVarType::varInteger), "Integer");
}

TEST(VariantTest, EqualityNeedsTheSameKindAndValue) {
  EXPECT_EQ(Variant(), Variant());
  EXPECT_EQ(Variant(int32_t{7}), Variant(int32_t{7}));
  EXPECT_NE(Variant(int32_t{7}), Variant(int64_t{7}));
  EXPECT_NE(Variant(int32_t{7}), Variant("7"));
  EXPECT_NE(Variant(), Variant(""));
  EXPECT_NE(Variant(), Variant(int32_t{0}));
}

struct StringCase {
  Variant value;
  std::string text;
};

class VariantAsStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(VariantAsStringTest, ReadsAsText) {
  EXPECT_EQ(GetParam().value.AsString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, VariantAsStringTest,
    ::testing::Values(StringCase{Variant(), ""}, StringCase{Variant(true), "True"},
                      StringCase{Variant(false), "False"}, StringCase{Variant(int32_t{-5}), "-5"},
                      StringCase{Variant(int64_t{99999999999}), "99999999999"},
                      StringCase{Variant(18.5), "18,5"}, StringCase{Variant(501.0), "501"},
                      StringCase{Variant(0.1 + 0.2), "0,3"}, StringCase{Variant("abc"), "abc"},
                      StringCase{Variant(TDateTime(46053)), "31/01/2026"},
                      StringCase{Variant(TDateTime(46053.5)), "31/01/2026 12:00"}));

struct IntegerCase {
  Variant value;
  int32_t expected;
};

class VariantAsIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(VariantAsIntegerTest, ReadsAsInteger) {
  EXPECT_EQ(GetParam().value.AsInteger(), GetParam().expected) << GetParam().value.AsString();
  EXPECT_EQ(GetParam().value.AsInt64(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, VariantAsIntegerTest,
    ::testing::Values(IntegerCase{Variant(), 0}, IntegerCase{Variant(true), 1},
                      IntegerCase{Variant(int32_t{-5}), -5}, IntegerCase{Variant(int64_t{12}), 12},
                      IntegerCase{Variant(2.5), 3}, IntegerCase{Variant(-2.5), -3},
                      IntegerCase{Variant(2.4999), 2}, IntegerCase{Variant(-0.4), 0},
                      IntegerCase{Variant(5102.0), 5102}, IntegerCase{Variant("0007"), 7},
                      IntegerCase{Variant(" -12 "), -12},
                      IntegerCase{Variant(TDateTime(46053.75)), 46053}));

class VariantBadIntegerTest : public ::testing::TestWithParam<Variant> {};

TEST_P(VariantBadIntegerTest, RaisesEConvertError) {
  EXPECT_THROW(GetParam().AsInteger(), EConvertError);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VariantBadIntegerTest,
                         ::testing::Values(Variant("abc"), Variant(""), Variant("7,5"),
                                           Variant("1e3"), Variant(int64_t{3000000000}),
                                           Variant(2147483647.5), Variant(-2147483649.0),
                                           Variant(std::numeric_limits<double>::quiet_NaN()),
                                           Variant(std::numeric_limits<double>::infinity())));

TEST(VariantTest, ConversionMessagesNameTheText) {
  try {
    Variant("abc").AsInteger();
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("'abc'"), std::string::npos) << e.what();
  }
  try {
    Variant("x1").AsDouble();
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("'x1'"), std::string::npos) << e.what();
  }
}

TEST(VariantTest, Int64KeepsWideValuesAndRejectsHugeDoubles) {
  EXPECT_EQ(Variant(int64_t{3000000000}).AsInt64(), 3000000000);
  EXPECT_EQ(Variant("99999999999").AsInt64(), 99999999999);
  EXPECT_EQ(Variant(-9007199254740992.0).AsInt64(), -9007199254740992);
  EXPECT_THROW(Variant(9223372036854775808.0).AsInt64(), EConvertError);
  EXPECT_THROW(Variant(1e300).AsInt64(), EConvertError);
}

struct DoubleCase {
  Variant value;
  double expected;
};

class VariantAsDoubleTest : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(VariantAsDoubleTest, ReadsAsDouble) {
  EXPECT_EQ(GetParam().value.AsDouble(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VariantAsDoubleTest,
                         ::testing::Values(DoubleCase{Variant(), 0}, DoubleCase{Variant(true), 1},
                                           DoubleCase{Variant(int32_t{7}), 7},
                                           DoubleCase{Variant(int64_t{1} << 40), 1099511627776.0},
                                           DoubleCase{Variant(18.5), 18.5},
                                           DoubleCase{Variant("18,5"), 18.5},
                                           DoubleCase{Variant("0007"), 7},
                                           DoubleCase{Variant(TDateTime(46053.5)), 46053.5}));

TEST(VariantTest, AsBoolean) {
  EXPECT_FALSE(Variant().AsBoolean());
  EXPECT_TRUE(Variant(true).AsBoolean());
  EXPECT_TRUE(Variant(int32_t{2}).AsBoolean());
  EXPECT_FALSE(Variant(0.0).AsBoolean());
  EXPECT_TRUE(Variant("true").AsBoolean());
  EXPECT_FALSE(Variant(" FALSE ").AsBoolean());
  EXPECT_TRUE(Variant("1").AsBoolean());
  EXPECT_FALSE(Variant("0").AsBoolean());
  EXPECT_THROW(Variant("talvez").AsBoolean(), EConvertError);
}

struct DateCase {
  Variant value;
  double expected;
};

class VariantAsDateTimeTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(VariantAsDateTimeTest, ReadsAsDateTime) {
  EXPECT_DOUBLE_EQ(GetParam().value.AsDateTime().Value, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, VariantAsDateTimeTest,
    ::testing::Values(DateCase{Variant(), 0}, DateCase{Variant(TDateTime(46053)), 46053},
                      DateCase{Variant(46053.5), 46053.5}, DateCase{Variant(int32_t{2}), 2},
                      DateCase{Variant("31/01/2026"), 46053}, DateCase{Variant("1/2/2026"), 46054},
                      DateCase{Variant("31/01/2026 12:00"), 46053.5},
                      DateCase{Variant("2026-01-31"), 46053},
                      DateCase{Variant("2026-01-31 12:00:00"), 46053.5}));

TEST(VariantTest, BadDatesRaiseNamingTheText) {
  EXPECT_THROW(Variant(true).AsDateTime(), EConvertError);
  try {
    Variant("31/02/2026").AsDateTime();
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("'31/02/2026'"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace nrw
