// Text to number conversions, strict and lenient.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nrw/rtl/export.h"
#include "nrw/rtl/format_settings.h"

namespace nrw {

// A whole number: optional blanks around, optional sign, decimal digits, within 32 bits.
// "1,3", "2-5", "abc", "" and "99999999999" are not whole numbers.
NRW_API bool TryStrToInt(std::string_view text, int32_t& result);
NRW_API bool TryStrToInt64(std::string_view text, int64_t& result);
NRW_API int32_t StrToInt(std::string_view text);  // EConvertError naming the text
NRW_API int64_t StrToInt64(std::string_view text);
NRW_API int32_t StrToIntDef(std::string_view text, int32_t fallback);

// A decimal number with the settings' decimal separator (a '.' is accepted too when it is not
// the thousands separator); no grouping.
NRW_API bool TryStrToFloat(std::string_view text, double& result,
                           const TFormatSettings& settings = FormatSettings());
NRW_API double StrToFloat(std::string_view text,
                          const TFormatSettings& settings = FormatSettings());

NRW_API std::string IntToStr(int64_t value);

}  // namespace nrw
