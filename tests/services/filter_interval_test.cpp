#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nrw/rtl/exceptions.h"
#include "nrw/services/data_services.h"
#include "nrw/services/filter_interval.h"

namespace nrw {
namespace {

struct TFilterCase {
  std::string Selection;
  std::vector<TCodeInterval> Intervals;
  std::string Condition;  // FilterInterval over C.CODIGOESTAB, inclusion, with connector
};

class FilterIntervalTest : public ::testing::TestWithParam<TFilterCase> {};

TEST_P(FilterIntervalTest, ParsesAndBuildsTheCondition) {
  const TFilterCase& c = GetParam();
  EXPECT_EQ(ParseSelection(c.Selection), c.Intervals);
  EXPECT_EQ(FilterInterval("C.CODIGOESTAB", c.Selection, 1, true, 3), c.Condition);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, FilterIntervalTest,
    ::testing::Values(TFilterCase{"3", {{3, 3}}, " and (C.CODIGOESTAB in (3))"},
                      TFilterCase{"1,3,5-8",
                                  {{1, 1}, {3, 3}, {5, 8}},
                                  " and (C.CODIGOESTAB in (1,3) or C.CODIGOESTAB between 5 and 8)"},
                      TFilterCase{"2; 4", {{2, 2}, {4, 4}}, " and (C.CODIGOESTAB in (2,4))"},
                      TFilterCase{" 7 ", {{7, 7}}, " and (C.CODIGOESTAB in (7))"},
                      TFilterCase{"", {}, ""}, TFilterCase{"  ", {}, ""},
                      TFilterCase{"4 - 6 ;, 4",
                                  {{4, 6}, {4, 4}},
                                  " and (C.CODIGOESTAB in (4) or C.CODIGOESTAB between 4 and 6)"},
                      TFilterCase{"0007", {{7, 7}}, " and (C.CODIGOESTAB in (7))"},
                      TFilterCase{"5-5", {{5, 5}}, " and (C.CODIGOESTAB in (5))"}));

// Everything that is not codes, separators, dashes and blanks is refused, naming the selection;
// a reversed interval is a typing mistake and is refused too.
class FilterIntervalRejectsTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FilterIntervalRejectsTest, RaisesNamingTheSelection) {
  const std::string& selection = GetParam();
  for (const bool via_filter : {false, true}) {
    try {
      if (via_filter) {
        FilterInterval("C.CODIGOESTAB", selection, 1, true, 3);
      } else {
        ParseSelection(selection);
      }
      FAIL() << "accepted '" << selection << "'";
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find("'" + selection + "'"), std::string::npos) << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, FilterIntervalRejectsTest,
                         ::testing::Values("5-3", "1) or 1=1 --", "1;drop table ESTAB", "1e3",
                                           "0x10", "-3", "3-", "1 2", "1--3", "1.5", "+1",
                                           "99999999999999999999", "１"));

TEST(FilterIntervalOptionsTest, ExclusionSeveralColumnsAndNoConnector) {
  EXPECT_EQ(FilterInterval("E.CODIGOESTAB", "1-2", 2, true, 3),
            " and not (E.CODIGOESTAB between 1 and 2)");
  EXPECT_EQ(FilterInterval("A.X;B.Y", "4", 1, false, 3), "((A.X in (4)) or (B.Y in (4)))");
  EXPECT_THROW(FilterInterval("X) or (1=1", "4", 1, true, 3), Exception);
  EXPECT_THROW(FilterInterval("X", "4", 1, true, 1), Exception);
}

TEST(SelectionConditionTest, WritesAnyExpressionOverTheParsedIntegers) {
  EXPECT_EQ(SelectionCondition("I.CODIGOCFOP / 1000", ParseSelection("5102,6100-6199")),
            "(I.CODIGOCFOP / 1000 in (5102) or I.CODIGOCFOP / 1000 between 6100 and 6199)");
  EXPECT_EQ(SelectionCondition("X", {}), "");
}

}  // namespace
}  // namespace nrw
