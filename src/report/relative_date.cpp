#include "nrw/report/relative_date.h"

#include <algorithm>
#include <array>

namespace nrw::report {
namespace {

struct RelativeDateEntry {
  RelativeDate Day;
  std::string_view Name;
  std::string_view Meaning;
  int MonthsBack;  // from the day's month
  bool LastDay;    // else the first; ignored for Today
};

constexpr std::array<RelativeDateEntry, 5> kEntries{{
    {RelativeDate::Today, "today", "hoje", 0, false},
    {RelativeDate::FirstDayOfThisMonth, "first-day-of-this-month", "primeiro dia do mês atual", 0,
     false},
    {RelativeDate::LastDayOfThisMonth, "last-day-of-this-month", "último dia do mês atual", 0,
     true},
    {RelativeDate::FirstDayOfPreviousMonth, "first-day-of-previous-month",
     "primeiro dia do mês anterior", 1, false},
    {RelativeDate::LastDayOfPreviousMonth, "last-day-of-previous-month",
     "último dia do mês anterior", 1, true},
}};

const RelativeDateEntry& EntryOf(RelativeDate day) {
  return *std::find_if(kEntries.begin(), kEntries.end(),
                       [day](const RelativeDateEntry& entry) { return entry.Day == day; });
}

// The first day of the month `months` after (negative: before) the given one.
TDateTime FirstDayOfMonth(int year, int month, int months) {
  const int index = year * 12 + (month - 1) + months;
  return EncodeDate(index / 12, index % 12 + 1, 1);
}

}  // namespace

std::optional<RelativeDate> RelativeDateNamed(std::string_view name) {
  for (const RelativeDateEntry& entry : kEntries) {
    if (entry.Name == name) return entry.Day;
  }
  return std::nullopt;
}

std::string RelativeDateNames() {
  std::string names;
  for (const RelativeDateEntry& entry : kEntries) {
    if (!names.empty()) names += ", ";
    names += entry.Name;
  }
  return names;
}

TDateTime ResolveRelativeDate(RelativeDate day, TDateTime today) {
  const RelativeDateEntry& entry = EntryOf(day);
  if (day == RelativeDate::Today) return DateOf(today);
  int year = 0;
  int month = 0;
  int day_of_month = 0;
  DecodeDate(today, year, month, day_of_month);
  if (!entry.LastDay) return FirstDayOfMonth(year, month, -entry.MonthsBack);
  // The day before the next month's first: month lengths and leap years come with the calendar.
  return TDateTime(FirstDayOfMonth(year, month, 1 - entry.MonthsBack).Value - 1);
}

std::string_view RelativeDateMeaning(RelativeDate day) {
  return EntryOf(day).Meaning;
}

}  // namespace nrw::report
