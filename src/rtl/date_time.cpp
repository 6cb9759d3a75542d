#include "nrw/rtl/date_time.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/number_format.h"
#include "nrw/rtl/text.h"

// Serial numbers: the integer part counts days from 1899-12-30 (day 0). For values before that
// day the integer part (truncated toward zero) is still the day and the fraction, taken as a
// positive number, is the time of day: -1.25 is 1899-12-29 06:00. Values in (-1, 0) therefore
// read as day 0, as they always have for this kind of serial. Times are resolved to the
// millisecond; a time that rounds up to midnight belongs to the next day.

namespace nrw {

namespace {

constexpr int64_t kMsPerDay = 86'400'000;
constexpr int64_t kUnixEpochSerial = 25'569;  // 1970-01-01
constexpr int64_t kMinSerial = -693'593;      // 0001-01-01
constexpr int64_t kMaxSerial = 2'958'465;     // 9999-12-31
constexpr double kSerialLimit = 1e9;          // far beyond any civil date, safe for llround

// Days from 1970-01-01 of a proleptic Gregorian date (exact integer arithmetic).
constexpr int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

struct CivilDate {
  int year;
  int month;
  int day;
};

constexpr CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const int year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

static_assert(DaysFromCivil(1899, 12, 30) == -kUnixEpochSerial);
static_assert(DaysFromCivil(1, 1, 1) + kUnixEpochSerial == kMinSerial);
static_assert(DaysFromCivil(9999, 12, 31) + kUnixEpochSerial == kMaxSerial);

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

// The day and the millisecond of the day that a serial value stands for.
struct DayAndTime {
  int64_t day;
  int64_t ms;
};

DayAndTime SplitSerial(TDateTime value) {
  if (!std::isfinite(value.Value) || std::fabs(value.Value) > kSerialLimit) {
    throw EConvertError(fmt::format("Data inválida: {}", FloatToStr(value.Value)));
  }
  const double whole = std::trunc(value.Value);
  DayAndTime result{static_cast<int64_t>(whole),
                    std::llround(std::fabs(value.Value - whole) * kMsPerDay)};
  if (result.ms >= kMsPerDay) {
    result.day += 1;
    result.ms -= kMsPerDay;
  }
  return result;
}

CivilDate CivilFromSerialDay(int64_t day, TDateTime original) {
  if (day < kMinSerial || day > kMaxSerial) {
    throw EConvertError(fmt::format("Data fora do intervalo de 01/01/0001 a 31/12/9999: {}",
                                    FloatToStr(original.Value)));
  }
  return CivilFromDays(day - kUnixEpochSerial);
}

// A date and a time of day as one serial, following the convention above for days before day 0.
TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  return TDateTime(date.Value < 0 ? date.Value - time.Value : date.Value + time.Value);
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int DigitsValue(std::string_view digits) {
  int value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Splits at every separator; an empty part stays an empty part.
template <size_t N>
bool SplitExactly(std::string_view text, char separator, std::array<std::string_view, N>& parts) {
  size_t count = 0;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    if (count == N) return false;
    parts[count++] = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return count == N;
}

// Order of day, month and year in a short date format such as "dd/mm/yyyy" or "yyyy-mm-dd".
struct DateOrder {
  std::array<char, 3> fields = {'d', 'm', 'y'};
};

DateOrder DateOrderOf(std::string_view format) {
  DateOrder order;
  size_t count = 0;
  char previous = 0;
  std::array<char, 3> found{};
  for (const char raw : format) {
    const char c = static_cast<char>(raw | 0x20);
    if ((c == 'd' || c == 'm' || c == 'y') && c != previous) {
      if (count == 3) return DateOrder{};
      found[count++] = c;
    }
    previous = (c == 'd' || c == 'm' || c == 'y') ? c : 0;
  }
  const bool complete =
      count == 3 && found[0] != found[1] && found[1] != found[2] && found[0] != found[2];
  if (complete) order.fields = found;
  return order;
}

int ExpandTwoDigitYear(int year) {
  return year < 50 ? 2000 + year : 1900 + year;
}

bool TryParseShortDate(std::string_view text, TDateTime& result, const TFormatSettings& settings) {
  std::array<std::string_view, 3> parts;
  if (!SplitExactly(text, settings.DateSeparator, parts)) return false;
  const DateOrder order = DateOrderOf(settings.ShortDateFormat);
  int year = 0;
  int month = 0;
  int day = 0;
  for (size_t i = 0; i < 3; ++i) {
    const std::string_view part = parts[i];
    if (!IsDigits(part)) return false;
    switch (order.fields[i]) {
      case 'd':
        if (part.size() > 2) return false;
        day = DigitsValue(part);
        break;
      case 'm':
        if (part.size() > 2) return false;
        month = DigitsValue(part);
        break;
      default:
        if (part.size() == 2) {
          year = ExpandTwoDigitYear(DigitsValue(part));
        } else if (part.size() == 4) {
          year = DigitsValue(part);
        } else {
          return false;
        }
    }
  }
  return TryEncodeDate(year, month, day, result);
}

// "hh:nn" or "hh:nn:ss", hours and minutes with one or two digits, seconds with two.
bool TryParseShortTime(std::string_view text, TDateTime& result, char separator) {
  std::array<std::string_view, 3> three;
  std::array<std::string_view, 2> two;
  std::string_view hour;
  std::string_view minute;
  std::string_view second = "0";
  if (SplitExactly(text, separator, two)) {
    hour = two[0];
    minute = two[1];
  } else if (SplitExactly(text, separator, three)) {
    hour = three[0];
    minute = three[1];
    second = three[2];
    if (second.size() != 2) return false;
  } else {
    return false;
  }
  if (!IsDigits(hour) || !IsDigits(minute) || !IsDigits(second)) return false;
  if (hour.size() > 2 || minute.size() > 2) return false;
  const int h = DigitsValue(hour);
  const int n = DigitsValue(minute);
  const int s = DigitsValue(second);
  if (h > 23 || n > 59 || s > 59) return false;
  result = EncodeTime(h, n, s, 0);
  return true;
}

// Calls visit(c, lower, run) for each run of one repeated character of a format pattern.
template <class Visit>
void ForEachPatternRun(std::string_view format, Visit visit) {
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    visit(c, static_cast<char>(c | 0x20), run);
    i += run;
  }
}

std::string FormatDatePattern(std::string_view format, const CivilDate& date,
                              const TFormatSettings& settings) {
  std::string out;
  ForEachPatternRun(format, [&](char c, char lower, size_t run) {
    if (lower == 'd') {
      out += run >= 2 ? fmt::format("{:02}", date.day) : fmt::format("{}", date.day);
    } else if (lower == 'm') {
      out += run >= 2 ? fmt::format("{:02}", date.month) : fmt::format("{}", date.month);
    } else if (lower == 'y') {
      out += run <= 2 ? fmt::format("{:02}", date.year % 100) : fmt::format("{:04}", date.year);
    } else if (c == '/') {
      out.append(run, settings.DateSeparator);
    } else {
      out.append(run, c);
    }
  });
  return out;
}

std::string FormatTimePattern(std::string_view format, int64_t ms_of_day,
                              const TFormatSettings& settings) {
  const int64_t hour = ms_of_day / 3'600'000;
  const int64_t minute = ms_of_day / 60'000 % 60;
  const int64_t second = ms_of_day / 1000 % 60;
  const int64_t milli = ms_of_day % 1000;
  std::string out;
  ForEachPatternRun(format, [&](char c, char lower, size_t run) {
    const auto number = [run](int64_t value) {
      return run >= 2 ? fmt::format("{:02}", value) : fmt::format("{}", value);
    };
    if (lower == 'h') {
      out += number(hour);
    } else if (lower == 'n' || lower == 'm') {
      out += number(minute);
    } else if (lower == 's') {
      out += number(second);
    } else if (lower == 'z') {
      out += fmt::format("{:03}", milli);
    } else if (c == ':') {
      out.append(run, settings.TimeSeparator);
    } else {
      out.append(run, c);
    }
  });
  return out;
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (!IsValidDate(year, month, day)) return false;
  result = TDateTime(static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochSerial));
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result)) {
    throw EConvertError(fmt::format("Data inválida: {:02}/{:02}/{:04}", day, month, year));
  }
  return result;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  const CivilDate civil = CivilFromSerialDay(SplitSerial(date).day, date);
  year = civil.year;
  month = civil.month;
  day = civil.day;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  const bool valid = hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 &&
                     second < 60 && millisecond >= 0 && millisecond < 1000;
  if (!valid) {
    throw EConvertError(
        fmt::format("Hora inválida: {:02}:{:02}:{:02}.{:03}", hour, minute, second, millisecond));
  }
  const int64_t ms = ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + millisecond;
  return TDateTime(static_cast<double>(ms) / kMsPerDay);
}

void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& millisecond) {
  const int64_t ms = SplitSerial(time).ms;
  hour = static_cast<int>(ms / 3'600'000);
  minute = static_cast<int>(ms / 60'000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  millisecond = static_cast<int>(ms % 1000);
}

TDateTime DateOf(TDateTime value) {
  return TDateTime(static_cast<double>(SplitSerial(value).day));
}

bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& settings) {
  return TryParseShortDate(TrimView(text), result, settings);
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& settings) {
  TDateTime result;
  if (!TryStrToDate(text, result, settings)) {
    throw EConvertError(fmt::format("'{}' não é uma data válida", text));
  }
  return result;
}

TDateTime StrToDateDef(std::string_view text, TDateTime fallback, const TFormatSettings& settings) {
  TDateTime result;
  return TryStrToDate(text, result, settings) ? result : fallback;
}

// A date alone is accepted too: its time is midnight.
bool TryStrToDateTime(std::string_view text, TDateTime& result, const TFormatSettings& settings) {
  const std::string_view trimmed = TrimView(text);
  const size_t blank = trimmed.find_first_of(" \t");
  TDateTime date;
  if (!TryParseShortDate(trimmed.substr(0, blank), date, settings)) return false;
  if (blank == std::string_view::npos) {
    result = date;
    return true;
  }
  TDateTime time;
  if (!TryParseShortTime(TrimView(trimmed.substr(blank)), time, settings.TimeSeparator)) {
    return false;
  }
  result = ComposeDateTime(date, time);
  return true;
}

std::string DateToStr(TDateTime date, const TFormatSettings& settings) {
  const CivilDate civil = CivilFromSerialDay(SplitSerial(date).day, date);
  return FormatDatePattern(settings.ShortDateFormat, civil, settings);
}

std::string TimeToStr(TDateTime time, const TFormatSettings& settings) {
  return FormatTimePattern(settings.ShortTimeFormat, SplitSerial(time).ms, settings);
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
  const DayAndTime split = SplitSerial(value);
  std::string text =
      FormatDatePattern(settings.ShortDateFormat, CivilFromSerialDay(split.day, value), settings);
  if (split.ms != 0) {
    text += ' ';
    text += FormatTimePattern(settings.ShortTimeFormat, split.ms, settings);
  }
  return text;
}

// Whole seconds: a time that rounds to midnight gives the next day's date alone.
std::string DateToISO(TDateTime value) {
  DayAndTime split = SplitSerial(value);
  int64_t seconds = (split.ms + 500) / 1000;
  if (seconds == 86'400) {
    split.day += 1;
    seconds = 0;
  }
  const CivilDate civil = CivilFromSerialDay(split.day, value);
  std::string text = fmt::format("{:04}-{:02}-{:02}", civil.year, civil.month, civil.day);
  if (seconds != 0) {
    text += fmt::format(" {:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
  }
  return text;
}

// Fractional seconds ("10:00:00.250") are read to the millisecond.
bool TryISOToDate(std::string_view text, TDateTime& result) {
  const std::string_view trimmed = TrimView(text);
  if (trimmed.size() < 10 || trimmed[4] != '-' || trimmed[7] != '-') return false;
  const std::string_view year = trimmed.substr(0, 4);
  const std::string_view month = trimmed.substr(5, 2);
  const std::string_view day = trimmed.substr(8, 2);
  if (!IsDigits(year) || !IsDigits(month) || !IsDigits(day)) return false;
  TDateTime date;
  if (!TryEncodeDate(DigitsValue(year), DigitsValue(month), DigitsValue(day), date)) return false;
  if (trimmed.size() == 10) {
    result = date;
    return true;
  }
  if (trimmed[10] != ' ' && trimmed[10] != 'T') return false;
  const std::string_view clock = trimmed.substr(11);
  const bool has_seconds = clock.size() >= 8;
  if (clock.size() < 5 || clock[2] != ':' || (has_seconds && clock[5] != ':')) return false;
  const std::string_view hour = clock.substr(0, 2);
  const std::string_view minute = clock.substr(3, 2);
  const std::string_view second = has_seconds ? clock.substr(6, 2) : std::string_view("00");
  if (!IsDigits(hour) || !IsDigits(minute) || !IsDigits(second)) return false;
  if (!has_seconds && clock.size() != 5) return false;
  int millisecond = 0;
  if (clock.size() > 8) {
    const std::string_view fraction = clock.substr(8);
    if (fraction.size() < 2 || fraction[0] != '.') return false;
    const std::string_view digits = fraction.substr(1);
    if (!IsDigits(digits)) return false;
    const std::string milli = (std::string(digits.substr(0, 3)) + "00").substr(0, 3);
    millisecond = DigitsValue(milli);
  }
  const int h = DigitsValue(hour);
  const int n = DigitsValue(minute);
  const int s = DigitsValue(second);
  if (h > 23 || n > 59 || s > 59) return false;
  result = ComposeDateTime(date, EncodeTime(h, n, s, millisecond));
  return true;
}

}  // namespace nrw
