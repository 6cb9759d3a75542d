// A day a date field's default names instead of a fixed date, taken from the day the dialog
// opens (the run's emission date, --now in nrwhost): a report printed most for the month just
// closed opens on that month whatever day it is. The template writes the names below:
//
//   today                          the day itself
//   first-day-of-this-month        01/mm of the day's month
//   last-day-of-this-month         its last day (28, 29, 30 or 31)
//   first-day-of-previous-month    01 of the month before (January's is December of the year
//                                  before)
//   last-day-of-previous-month     that month's last day (29/02 in a leap year)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nrw/rtl/date_time.h"
#include "nrw/rtl/export.h"

namespace nrw::report {

enum class RelativeDate {
  Today,
  FirstDayOfThisMonth,
  LastDayOfThisMonth,
  FirstDayOfPreviousMonth,
  LastDayOfPreviousMonth,
};

// Nothing when the text names none of them (it may still be a date).
NRW_API std::optional<RelativeDate> RelativeDateNamed(std::string_view name);
// Every name, for a message: "today, first-day-of-this-month, ...".
NRW_API std::string RelativeDateNames();
// The date it names on `today` (its time of day is ignored).
NRW_API TDateTime ResolveRelativeDate(RelativeDate day, TDateTime today);
// What it is, as a dialog says it: "primeiro dia do mês anterior".
NRW_API std::string_view RelativeDateMeaning(RelativeDate day);

}  // namespace nrw::report
