// Text to number conversions, strict and lenient.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nrw/rtl/export.h"
#include "nrw/rtl/format_settings.h"

NRW_API_BEGIN

namespace nrw {

// A whole number: optional blanks around, optional sign, decimal digits, within 32 bits.
// "1,3", "2-5", "abc", "" and "99999999999" are not whole numbers.
bool TryStrToInt(std::string_view text, int32_t& result);
bool TryStrToInt64(std::string_view text, int64_t& result);
int32_t StrToInt(std::string_view text);  // EConvertError naming the text
int64_t StrToInt64(std::string_view text);
int32_t StrToIntDef(std::string_view text, int32_t fallback);

// A decimal number with the settings' decimal separator (a '.' is accepted too when it is not
// the thousands separator); no grouping.
bool TryStrToFloat(std::string_view text, double& result,
                   const TFormatSettings& settings = FormatSettings());
double StrToFloat(std::string_view text, const TFormatSettings& settings = FormatSettings());

std::string IntToStr(int64_t value);

}  // namespace nrw
NRW_API_END
