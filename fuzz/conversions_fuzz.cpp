// The text conversions of the run-time library, strict and lenient, on any bytes: whole
// numbers, decimals, short dates, date-times, ISO dates and a Variant holding the text. The
// strict form raises EConvertError exactly when the lenient one says no (or gives the fallback),
// and what is read writes back to a text that reads as the same value.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "fuzz_input.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/format_settings.h"
#include "nrw/rtl/number_format.h"
#include "nrw/rtl/string_conv.h"
#include "nrw/rtl/variant.h"

namespace nrw::fuzz {
namespace {

// Settings of another country now and then: the separators are what a text is read with.
TFormatSettings SettingsFrom(FuzzInput& input) {
  TFormatSettings settings;
  switch (input.Pick(4)) {
    case 1:  // en-US
      settings.DecimalSeparator = '.';
      settings.ThousandSeparator = ',';
      settings.ShortDateFormat = "mm/dd/yyyy";
      break;
    case 2:  // ISO-like
      settings.DateSeparator = '-';
      settings.ShortDateFormat = "yyyy-mm-dd";
      break;
    case 3:  // anything
      settings.DecimalSeparator = static_cast<char>(input.Byte());
      settings.ThousandSeparator = static_cast<char>(input.Byte());
      settings.DateSeparator = static_cast<char>(input.Byte());
      settings.TimeSeparator = static_cast<char>(input.Byte());
      settings.ShortDateFormat = std::string(input.Until('\0'));
      break;
    default:  // pt-BR
      break;
  }
  return settings;
}

void CheckIntegers(const std::string& text) {
  int32_t narrow = 0;
  const bool narrow_ok = TryStrToInt(text, narrow);
  int64_t wide = 0;
  const bool wide_ok = TryStrToInt64(text, wide);
  FuzzCheck(!narrow_ok || (wide_ok && wide == narrow), "a 32-bit integer is no 64-bit one");
  FuzzCheck(StrToIntDef(text, 7) == (narrow_ok ? narrow : 7), "StrToIntDef disagrees");
  bool strict_ok = true;
  try {
    FuzzCheck(StrToInt(text) == narrow, "StrToInt disagrees with TryStrToInt");
  } catch (const EConvertError&) {
    strict_ok = false;
  }
  FuzzCheck(strict_ok == narrow_ok, "StrToInt raises when TryStrToInt reads, or the reverse");
  if (wide_ok) {
    FuzzCheck(StrToInt64(IntToStr(wide)) == wide, "an integer written back reads differently");
  }
}

void CheckFloats(const std::string& text, const TFormatSettings& settings) {
  double value = 0;
  const bool ok = TryStrToFloat(text, value, settings);
  bool strict_ok = true;
  try {
    const double strict = StrToFloat(text, settings);
    FuzzCheck(strict == value, "StrToFloat disagrees with TryStrToFloat");
  } catch (const EConvertError&) {
    strict_ok = false;
  }
  FuzzCheck(strict_ok == ok, "StrToFloat raises when TryStrToFloat reads, or the reverse");
  if (!ok) return;
  FuzzCheck(std::isfinite(value), "a number read is not finite");
  // FloatToStr keeps 15 significant digits: the text reads back within that precision.
  const bool plain_settings =
      settings.DecimalSeparator != settings.ThousandSeparator && settings.DecimalSeparator != 'e' &&
      settings.DecimalSeparator != 'E' && settings.DecimalSeparator != '-' &&
      settings.DecimalSeparator != '+' &&
      (settings.DecimalSeparator < '0' || settings.DecimalSeparator > '9');
  if (!plain_settings) return;
  double again = 0;
  const std::string written = FloatToStr(value, settings);
  FuzzCheck(TryStrToFloat(written, again, settings), "a number written back does not read");
  FuzzCheck(again == value || std::fabs(again - value) <= 1e-14 * std::fabs(value),
            "a number written back reads as another: " + written);
}

void CheckDates(const std::string& text, const TFormatSettings& settings) {
  TDateTime date;
  const bool ok = TryStrToDate(text, date, settings);
  const TDateTime fallback(-1.5);
  FuzzCheck(StrToDateDef(text, fallback, settings) == (ok ? date : fallback),
            "StrToDateDef disagrees with TryStrToDate");
  bool strict_ok = true;
  try {
    FuzzCheck(StrToDate(text, settings) == date, "StrToDate disagrees with TryStrToDate");
  } catch (const EConvertError&) {
    strict_ok = false;
  }
  FuzzCheck(strict_ok == ok, "StrToDate raises when TryStrToDate reads, or the reverse");
  if (ok) {
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(date, year, month, day);
    FuzzCheck(EncodeDate(year, month, day) == date, "a date decoded encodes as another");
    TDateTime again;
    FuzzCheck(TryISOToDate(DateToISO(date), again) && again == date,
              "a date written as ISO reads as another");
  }
  TDateTime moment;
  if (TryStrToDateTime(text, moment, settings)) {
    FuzzCheck(!ok || DateOf(moment) == date, "a date-time has another date than the date");
    DateTimeToStr(moment, settings);
    DateToISO(moment);
  }
  if (TryISOToDate(text, moment)) {
    TDateTime again;
    FuzzCheck(TryISOToDate(DateToISO(moment), again), "an ISO date written back does not read");
  }
}

// A Variant's readers raise EConvertError, never anything else.
void CheckVariant(const std::string& text) {
  const Variant variant(text);
  const auto quietly = [](auto read) {
    try {
      read();
    } catch (const EConvertError&) {
    }
  };
  quietly([&] { variant.AsInteger(); });
  quietly([&] { variant.AsInt64(); });
  quietly([&] { variant.AsDouble(); });
  quietly([&] { variant.AsBoolean(); });
  quietly([&] { variant.AsDateTime(); });
  quietly([&] { Variant(variant.AsDouble()).AsInt64(); });
}

}  // namespace
}  // namespace nrw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nrw;
  using namespace nrw::fuzz;
  FuzzInput input(data, size);
  const TFormatSettings settings = SettingsFrom(input);
  const std::string text(input.Rest());
  CheckIntegers(text);
  CheckFloats(text, settings);
  CheckDates(text, settings);
  CheckVariant(text);
  return 0;
}
