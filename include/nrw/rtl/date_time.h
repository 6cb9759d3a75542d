// TDateTime: days since 1899-12-30 as a double, the time of day as the fraction.
// Civil conversions are exact for years 1..9999 (proleptic Gregorian calendar).
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "nrw/rtl/export.h"
#include "nrw/rtl/format_settings.h"

namespace nrw {

struct NRW_API TDateTime {
  double Value = 0.0;

  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double value) : Value(value) {}
  constexpr auto operator<=>(const TDateTime&) const = default;
};

// Raise EConvertError naming the date when it does not exist.
NRW_API TDateTime EncodeDate(int year, int month, int day);
NRW_API bool TryEncodeDate(int year, int month, int day, TDateTime& result);
NRW_API void DecodeDate(TDateTime date, int& year, int& month, int& day);
NRW_API TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
NRW_API void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& millisecond);
NRW_API TDateTime DateOf(TDateTime value);  // the date part, time cleared

// Short date format of the settings ("dd/mm/yyyy"): day and month may have one or two digits,
// the year two (2000-based below 50, 1900-based otherwise) or four. Anything else is no date.
NRW_API bool TryStrToDate(std::string_view text, TDateTime& result,
                          const TFormatSettings& settings = FormatSettings());
NRW_API TDateTime StrToDate(std::string_view text,
                            const TFormatSettings& settings = FormatSettings());
NRW_API TDateTime StrToDateDef(std::string_view text, TDateTime fallback,
                               const TFormatSettings& settings = FormatSettings());
// "dd/mm/yyyy hh:nn" (seconds optional).
NRW_API bool TryStrToDateTime(std::string_view text, TDateTime& result,
                              const TFormatSettings& settings = FormatSettings());

NRW_API std::string DateToStr(TDateTime date, const TFormatSettings& settings = FormatSettings());
NRW_API std::string TimeToStr(TDateTime time, const TFormatSettings& settings = FormatSettings());
// Short date, and the short time when the time part is not zero.
NRW_API std::string DateTimeToStr(TDateTime value,
                                  const TFormatSettings& settings = FormatSettings());

// ISO 8601 text for SQL: "YYYY-MM-DD" when the time part is zero, else "YYYY-MM-DD HH:MM:SS".
NRW_API std::string DateToISO(TDateTime value);
// Reads "YYYY-MM-DD" with an optional " HH:MM[:SS]" or "THH:MM[:SS]" part.
NRW_API bool TryISOToDate(std::string_view text, TDateTime& result);

}  // namespace nrw
