#include "nrw/rtl/date_time.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "nrw/rtl/exceptions.h"

namespace nrw {
namespace {

struct CivilCase {
  int year, month, day;
  double serial;
};

class DateAnchorTest : public ::testing::TestWithParam<CivilCase> {};

TEST_P(DateAnchorTest, EncodesAndDecodesTheKnownSerial) {
  const CivilCase& c = GetParam();
  EXPECT_EQ(EncodeDate(c.year, c.month, c.day).Value, c.serial);
  int year = 0, month = 0, day = 0;
  DecodeDate(TDateTime(c.serial), year, month, day);
  EXPECT_EQ(year, c.year);
  EXPECT_EQ(month, c.month);
  EXPECT_EQ(day, c.day);
}

INSTANTIATE_TEST_SUITE_P(
    Anchors, DateAnchorTest,
    ::testing::Values(CivilCase{1899, 12, 30, 0}, CivilCase{1899, 12, 29, -1},
                      CivilCase{1900, 1, 1, 2}, CivilCase{1900, 3, 1, 61},
                      CivilCase{1970, 1, 1, 25569}, CivilCase{2000, 2, 29, 36585},
                      CivilCase{2024, 2, 29, 45351}, CivilCase{2026, 1, 31, 46053},
                      CivilCase{1752, 9, 14, -53797}, CivilCase{1600, 2, 29, -109512},
                      CivilCase{1, 1, 1, -693593}, CivilCase{9999, 12, 31, 2958465}));

// Walks every civil day of years 1..9999 with its own calendar rules and checks both directions
// against a running serial.
TEST(DateRoundTripTest, EveryDayFromYear1To9999) {
  const auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  double serial = -693593;
  int failures = 0;
  for (int year = 1; year <= 9999 && failures < 5; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const int days = month_days[month - 1] + (month == 2 && leap(year) ? 1 : 0);
      for (int day = 1; day <= days; ++day, ++serial) {
        int y = 0, m = 0, d = 0;
        DecodeDate(TDateTime(serial), y, m, d);
        if (EncodeDate(year, month, day).Value != serial || y != year || m != month || d != day) {
          ADD_FAILURE() << year << "-" << month << "-" << day << " serial " << serial;
          ++failures;
        }
      }
    }
  }
  EXPECT_EQ(serial, 2958466);
}

struct InvalidDate {
  int year, month, day;
};

class InvalidDateTest : public ::testing::TestWithParam<InvalidDate> {};

TEST_P(InvalidDateTest, IsRejected) {
  const InvalidDate& c = GetParam();
  TDateTime result(123);
  EXPECT_FALSE(TryEncodeDate(c.year, c.month, c.day, result));
  EXPECT_EQ(result.Value, 123);
  EXPECT_THROW(EncodeDate(c.year, c.month, c.day), EConvertError);
}

INSTANTIATE_TEST_SUITE_P(Calendar, InvalidDateTest,
                         ::testing::Values(InvalidDate{2026, 2, 29}, InvalidDate{1900, 2, 29},
                                           InvalidDate{2026, 2, 30}, InvalidDate{2026, 4, 31},
                                           InvalidDate{2026, 13, 1}, InvalidDate{2026, 0, 1},
                                           InvalidDate{2026, 1, 0}, InvalidDate{2026, 1, 32},
                                           InvalidDate{0, 1, 1}, InvalidDate{10000, 1, 1},
                                           InvalidDate{-5, 1, 1}));

TEST(EncodeDateTest, MessageNamesTheDate) {
  try {
    EncodeDate(2026, 2, 31);
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("31/02/2026"), std::string::npos) << e.what();
  }
}

TEST(TimeTest, EncodeDecodeRoundTripEveryMinuteAndSomeMilliseconds) {
  for (int minute_of_day = 0; minute_of_day < 24 * 60; ++minute_of_day) {
    for (int ms : {0, 1, 499, 999}) {
      const int h = minute_of_day / 60, n = minute_of_day % 60, s = (minute_of_day * 7) % 60;
      const TDateTime time = EncodeTime(h, n, s, ms);
      int hh = -1, nn = -1, ss = -1, zz = -1;
      DecodeTime(TDateTime(46053 + time.Value), hh, nn, ss, zz);
      ASSERT_EQ(hh, h);
      ASSERT_EQ(nn, n);
      ASSERT_EQ(ss, s);
      ASSERT_EQ(zz, ms);
    }
  }
  EXPECT_EQ(EncodeTime(6, 0, 0, 0).Value, 0.25);
  EXPECT_EQ(EncodeTime(18, 0, 0, 0).Value, 0.75);
}

TEST(TimeTest, InvalidTimesRaise) {
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
  EXPECT_THROW(EncodeTime(-1, 0, 0, 0), EConvertError);
}

TEST(TimeTest, NegativeSerialKeepsTheDayAndAPositiveTime) {
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, z = 0;
  DecodeDate(TDateTime(-1.25), y, m, d);
  DecodeTime(TDateTime(-1.25), h, n, s, z);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(DateOf(TDateTime(-1.25)).Value, -1);
  EXPECT_EQ(DateOf(TDateTime(46053.99)).Value, 46053);
}

TEST(TimeTest, ATimeThatRoundsToMidnightBelongsToTheNextDay) {
  const TDateTime almost(46053.999999999);  // 86 microseconds before midnight
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, z = 0;
  DecodeDate(almost, y, m, d);
  DecodeTime(almost, h, n, s, z);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20260201);
  EXPECT_EQ(h + n + s + z, 0);
  EXPECT_EQ(DateOf(almost).Value, 46054);
  EXPECT_EQ(DateToStr(almost), "01/02/2026");
}

TEST(DateRangeTest, ValuesOutsideTheCalendarRaiseInsteadOfCrashing) {
  for (const double bad : {2958466.0, -693594.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
    int y = 0, m = 0, d = 0;
    EXPECT_THROW(DecodeDate(TDateTime(bad), y, m, d), EConvertError) << bad;
    EXPECT_THROW(DateToStr(TDateTime(bad)), EConvertError) << bad;
  }
}

struct TextDateCase {
  std::string text;
  double expected;  // -1: not a date
};

void PrintTo(const TextDateCase& c, std::ostream* os) {
  *os << "'" << c.text << "'";
}

class StrToDateDefTest : public ::testing::TestWithParam<TextDateCase> {};

TEST_P(StrToDateDefTest, ReadsTheShortDateOrGivesTheDefault) {
  const TextDateCase& c = GetParam();
  const TDateTime fallback(-1);
  EXPECT_EQ(StrToDateDef(c.text, fallback).Value, c.expected) << "'" << c.text << "'";
  TDateTime parsed;
  EXPECT_EQ(TryStrToDate(c.text, parsed), c.expected != -1) << "'" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Lenient, StrToDateDefTest,
    ::testing::Values(TextDateCase{"31/01/2026", 46053}, TextDateCase{"1/2/2026", 46054},
                      TextDateCase{"01/02/2026", 46054}, TextDateCase{"  31/01/2026\t", 46053},
                      TextDateCase{"31/01/26", 46053}, TextDateCase{"31/01/49", 54454},
                      TextDateCase{"31/01/50", 18294}, TextDateCase{"30/12/1899", 0},
                      TextDateCase{"29/02/2024", 45351}, TextDateCase{"01/01/0001", -693593},
                      TextDateCase{"31/02/2026", -1}, TextDateCase{"29/02/2023", -1},
                      TextDateCase{"", -1}, TextDateCase{"   ", -1}, TextDateCase{"2026-01-31", -1},
                      TextDateCase{"31-01-2026", -1}, TextDateCase{"31/01", -1},
                      TextDateCase{"31/01/2026/1", -1}, TextDateCase{"31/01/026", -1},
                      TextDateCase{"31/01/02026", -1}, TextDateCase{"001/01/2026", -1},
                      TextDateCase{"00/01/2026", -1}, TextDateCase{"31/00/2026", -1},
                      TextDateCase{"31/01/0000", -1}, TextDateCase{"a1/01/2026", -1},
                      TextDateCase{"+1/01/2026", -1}, TextDateCase{"31//2026", -1},
                      TextDateCase{"31/01/2026 10:00", -1}, TextDateCase{"31 /01/2026", -1}));

TEST(StrToDateTest, RaisesNamingTheText) {
  EXPECT_EQ(StrToDate("31/01/2026").Value, 46053);
  try {
    StrToDate("32/01/2026");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("'32/01/2026'"), std::string::npos) << e.what();
  }
}

TEST(StrToDateTest, FollowsTheSettingsOrderAndSeparator) {
  TFormatSettings iso;
  iso.DateSeparator = '-';
  iso.ShortDateFormat = "yyyy-mm-dd";
  EXPECT_EQ(StrToDate("2026-01-31", iso).Value, 46053);
  EXPECT_EQ(StrToDateDef("31/01/2026", TDateTime(-1), iso).Value, -1);
  EXPECT_EQ(DateToStr(TDateTime(46053), iso), "2026-01-31");

  TFormatSettings us;
  us.ShortDateFormat = "mm/dd/yyyy";
  EXPECT_EQ(StrToDate("01/31/2026", us).Value, 46053);
}

struct DateTimeTextCase {
  std::string text;
  bool ok;
  double expected;
};

void PrintTo(const DateTimeTextCase& c, std::ostream* os) {
  *os << "'" << c.text << "'";
}

class TryStrToDateTimeTest : public ::testing::TestWithParam<DateTimeTextCase> {};

TEST_P(TryStrToDateTimeTest, ReadsDateAndOptionalTime) {
  const DateTimeTextCase& c = GetParam();
  TDateTime result;
  ASSERT_EQ(TryStrToDateTime(c.text, result), c.ok) << c.text;
  if (c.ok) {
    EXPECT_DOUBLE_EQ(result.Value, c.expected) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TryStrToDateTimeTest,
    ::testing::Values(DateTimeTextCase{"31/01/2026 10:30", true, 46053 + 10.5 / 24},
                      DateTimeTextCase{"31/01/2026 10:30:36", true, 46053 + 37836.0 / 86400},
                      DateTimeTextCase{" 31/01/2026   6:05 ", true, 46053 + 365.0 / 1440},
                      DateTimeTextCase{"31/01/2026", true, 46053},
                      DateTimeTextCase{"29/12/1899 06:00", true, -1.25},
                      DateTimeTextCase{"31/01/2026 24:00", false, 0},
                      DateTimeTextCase{"31/01/2026 10:60", false, 0},
                      DateTimeTextCase{"31/01/2026 10", false, 0},
                      DateTimeTextCase{"31/01/2026 10:30:5", false, 0},
                      DateTimeTextCase{"31/01/2026 10:30:00:00", false, 0},
                      DateTimeTextCase{"31/01/2026 1a:30", false, 0},
                      DateTimeTextCase{"31/02/2026 10:30", false, 0}));

struct FormatCase {
  double value;
  std::string date, time, date_time, iso;
};

class DateFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DateFormatTest, FormatsShortDateTimeAndIso) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(DateToStr(TDateTime(c.value)), c.date);
  EXPECT_EQ(TimeToStr(TDateTime(c.value)), c.time);
  EXPECT_EQ(DateTimeToStr(TDateTime(c.value)), c.date_time);
  EXPECT_EQ(DateToISO(TDateTime(c.value)), c.iso);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DateFormatTest,
    ::testing::Values(
        FormatCase{46053, "31/01/2026", "00:00", "31/01/2026", "2026-01-31"},
        FormatCase{46053.5, "31/01/2026", "12:00", "31/01/2026 12:00", "2026-01-31 12:00:00"},
        FormatCase{46053 + 37836.0 / 86400, "31/01/2026", "10:30", "31/01/2026 10:30",
                   "2026-01-31 10:30:36"},
        FormatCase{0, "30/12/1899", "00:00", "30/12/1899", "1899-12-30"},
        FormatCase{-1.25, "29/12/1899", "06:00", "29/12/1899 06:00", "1899-12-29 06:00:00"},
        FormatCase{-693593, "01/01/0001", "00:00", "01/01/0001", "0001-01-01"},
        FormatCase{2958465, "31/12/9999", "00:00", "31/12/9999", "9999-12-31"},
        // 0.4 s after midnight: a time for the short formats, but no whole second in ISO.
        FormatCase{46053 + 0.4 / 86400, "31/01/2026", "00:00", "31/01/2026 00:00", "2026-01-31"},
        // 0.6 s before midnight rounds to the next day in whole seconds.
        FormatCase{46053 + 86399.6 / 86400, "31/01/2026", "23:59", "31/01/2026 23:59",
                   "2026-02-01"}));

TEST(DateFormatTest, ShortFormsOfTheFormatLetters) {
  TFormatSettings settings;
  settings.ShortDateFormat = "d/m/yy";
  settings.ShortTimeFormat = "h:nn:ss.zzz";
  settings.DateSeparator = '.';
  const TDateTime value(EncodeDate(2026, 1, 5).Value + EncodeTime(7, 3, 9, 42).Value);
  EXPECT_EQ(DateToStr(value, settings), "5.1.26");
  EXPECT_EQ(TimeToStr(value, settings), "7:03:09.042");
}

struct IsoCase {
  std::string text;
  bool ok;
  double expected;
};

void PrintTo(const IsoCase& c, std::ostream* os) {
  *os << "'" << c.text << "'";
}

class TryISOToDateTest : public ::testing::TestWithParam<IsoCase> {};

TEST_P(TryISOToDateTest, ReadsIsoDatesAndTimes) {
  const IsoCase& c = GetParam();
  TDateTime result;
  ASSERT_EQ(TryISOToDate(c.text, result), c.ok) << c.text;
  if (c.ok) {
    EXPECT_DOUBLE_EQ(result.Value, c.expected) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TryISOToDateTest,
    ::testing::Values(IsoCase{"2026-01-31", true, 46053},
                      IsoCase{"2026-01-31 12:00", true, 46053.5},
                      IsoCase{"2026-01-31T12:00:36", true, 46053 + 43236.0 / 86400},
                      IsoCase{"2026-01-31 12:00:36.25", true, 46053 + 43236.25 / 86400},
                      IsoCase{"2026-01-31 12:00:36.250999", true, 46053 + 43236.25 / 86400},
                      IsoCase{"1899-12-29 06:00:00", true, -1.25}, IsoCase{"2026-1-31", false, 0},
                      IsoCase{"2026-02-30", false, 0}, IsoCase{"31/01/2026", false, 0},
                      IsoCase{"2026-01-31 25:00", false, 0}, IsoCase{"2026-01-31X12:00", false, 0},
                      IsoCase{"2026-01-31 12", false, 0}, IsoCase{"2026-01-31 12:00:36.", false, 0},
                      IsoCase{"2026-01-31 12:00.5", false, 0},
                      IsoCase{"2026-01-31 1:00:00", false, 0}, IsoCase{"", false, 0},
                      IsoCase{"2026-01-31+03", false, 0}));

TEST(DateToISOTest, RoundTripsThroughTryISOToDate) {
  for (double serial = -693593; serial <= 2958465; serial += 997.25) {
    TDateTime back;
    ASSERT_TRUE(TryISOToDate(DateToISO(TDateTime(serial)), back)) << serial;
    EXPECT_DOUBLE_EQ(back.Value, serial);
  }
}

}  // namespace
}  // namespace nrw
