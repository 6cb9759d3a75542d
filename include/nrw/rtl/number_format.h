// Number to text: FormatFloat masks, IntToHex, shortest float text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nrw/rtl/export.h"
#include "nrw/rtl/format_settings.h"

namespace nrw {

// Mask language: '0' digit always shown, '#' digit when significant, '.' decimal point,
// ',' thousands grouping (anywhere before the point), quoted ('...' or "...") and other
// literal text, up to three sections separated by ';' (positive;negative;zero).
// Rounding is half away from zero on the decimal value shown (1.005 -> "1,01"); a value that
// rounds to zero shows no minus sign. NaN and infinities give "NaN", "INF" and "-INF".
NRW_API std::string FormatFloat(std::string_view mask, double value,
                                const TFormatSettings& settings = FormatSettings());

// Upper-case hexadecimal of the value's two's complement, zero-filled to at least `digits`
// digits: IntToHex(-1, 8) == "FFFFFFFF" for a 32-bit value.
NRW_API std::string IntToHex(int32_t value, int digits);
NRW_API std::string IntToHex(int64_t value, int digits);

// Shortest decimal text that reads back as the same double (at most 15 significant digits),
// with the settings' decimal separator and no grouping: 501 -> "501", 18.5 -> "18,5".
NRW_API std::string FloatToStr(double value, const TFormatSettings& settings = FormatSettings());

}  // namespace nrw
