// The days a date field's default may name, on the clocks where a calendar trips a program up,
// and the report's own dialog opening on the month before its emission.
#include <gtest/gtest.h>

#include <ostream>

#include "nrw/report/dialog_value.h"
#include "nrw/report/relative_date.h"
#include "nrw/report/report_template.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/services/power_param.h"
#include "report_fixture.h"

namespace nrw::report::test_support {
namespace {

struct ClockCase {
  const char* name;
  const char* now;  // dd/mm/aaaa hh:nn
  const char* today;
  const char* first_of_month;
  const char* last_of_month;
  const char* first_of_previous;
  const char* last_of_previous;
};

void PrintTo(const ClockCase& c, std::ostream* os) {
  *os << c.name;
}

class RelativeDateTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(RelativeDateTest, EachNameGivesItsDayOfTheClock) {
  const ClockCase& c = GetParam();
  TDateTime now;
  ASSERT_TRUE(TryStrToDateTime(c.now, now));
  const std::pair<const char*, const char*> expected[] = {
      {"today", c.today},
      {"first-day-of-this-month", c.first_of_month},
      {"last-day-of-this-month", c.last_of_month},
      {"first-day-of-previous-month", c.first_of_previous},
      {"last-day-of-previous-month", c.last_of_previous},
  };
  for (const auto& [name, date] : expected) {
    const std::optional<RelativeDate> day = RelativeDateNamed(name);
    ASSERT_TRUE(day.has_value()) << name;
    const TDateTime resolved = ResolveRelativeDate(*day, now);
    EXPECT_EQ(DateToStr(resolved), date) << name;
    EXPECT_EQ(resolved, DateOf(resolved)) << name << ": a date, no time of day";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, RelativeDateTest,
    ::testing::Values(ClockCase{"MidMonth", "15/03/2026 10:30", "15/03/2026", "01/03/2026",
                                "31/03/2026", "01/02/2026", "28/02/2026"},
                      ClockCase{"FirstOfJanuary", "01/01/2027 00:00", "01/01/2027", "01/01/2027",
                                "31/01/2027", "01/12/2026", "31/12/2026"},
                      ClockCase{"LastMinuteOfTheYear", "31/12/2026 23:59", "31/12/2026",
                                "01/12/2026", "31/12/2026", "01/11/2026", "30/11/2026"},
                      ClockCase{"MarchOfALeapYear", "10/03/2024 08:00", "10/03/2024", "01/03/2024",
                                "31/03/2024", "01/02/2024", "29/02/2024"},
                      ClockCase{"LeapDay", "29/02/2024 12:00", "29/02/2024", "01/02/2024",
                                "29/02/2024", "01/01/2024", "31/01/2024"},
                      ClockCase{"CenturyNotLeap", "15/03/2100 12:00", "15/03/2100", "01/03/2100",
                                "31/03/2100", "01/02/2100", "28/02/2100"},
                      ClockCase{"ThirtyFirstAfterAShortMonth", "31/03/2026 18:00", "31/03/2026",
                                "01/03/2026", "31/03/2026", "01/02/2026", "28/02/2026"},
                      ClockCase{"ThirtyFirstAfterAThirtyDayMonth", "31/05/2026 23:59", "31/05/2026",
                                "01/05/2026", "31/05/2026", "01/04/2026", "30/04/2026"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RelativeDate, OnlyItsOwnNamesAreDays) {
  for (const char* text :
       {"", "01/01/2026", "Today", "previous-month", "first-day-of-next-month"}) {
    EXPECT_FALSE(RelativeDateNamed(text).has_value()) << text;
  }
}

TEST(RelativeDate, ATemplateDefaultNamingADayTakesTheDateOfTheDayItIsResolvedFor) {
  TReportTemplate report_template = ParseReportTemplate(R"({
    "title": "T",
    "page": {"width": 842, "height": 595, "margins": {"left": 30, "top": 20, "right": 30, "bottom": 20}},
    "dialog": [{"name": "pInicio", "caption": "Início", "kind": "date", "default": "first-day-of-previous-month"},
               {"name": "pFim", "kind": "date", "default": "31/12/2026"}],
    "sections": [{"number": 1, "height": 40}]
  })",
                                                        "x.json");
  ResolveDialogDefaults(report_template, EncodeDate(2027, 1, 1));
  const DialogField& relative = report_template.Dialog[0];
  EXPECT_EQ(DateToStr(relative.Default.AsDateTime()), "01/12/2026");
  EXPECT_EQ(DialogDefaultText(relative), "01/12/2026 (primeiro dia do mês anterior)");
  const DialogField& fixed = report_template.Dialog[1];
  EXPECT_EQ(DialogDefaultText(fixed), "31/12/2026") << "a fixed date stays as written";

  ResolveDialogDefaults(report_template, EncodeDate(2024, 3, 10));
  EXPECT_EQ(DialogDefaultText(relative), "01/02/2024 (primeiro dia do mês anterior)")
      << "resolved again for another day";
}

class ReportDialogOpening : public EngineTest {};

TEST_F(ReportDialogOpening, ThePeriodIsTheMonthBeforeTheEmission) {
  const auto engine = MakeEngine({}, {}, ReportTemplatePath());  // emission 15/03/2026
  TnpqPowerParam& params = engine->GetParams();
  EXPECT_EQ(params.Param("pDataInicial").AsString(), "01/02/2026");
  EXPECT_EQ(params.Param("pDataFinal").AsString(), "28/02/2026");
  for (const DialogField& field : engine->Template().Dialog) {
    if (field.Kind != TParamKind::pkDate) continue;
    EXPECT_TRUE(field.RelativeDefault.has_value()) << field.Name;
    EXPECT_EQ(AcceptedDialogValue(field, DateToStr(field.Default.AsDateTime())),
              params.Param(field.Name).AsString());
  }
}

}  // namespace
}  // namespace nrw::report::test_support
