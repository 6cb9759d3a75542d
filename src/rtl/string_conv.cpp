#include "nrw/rtl/string_conv.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/text.h"

namespace nrw {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Optional sign and decimal digits only, within [minimum, maximum].
bool TryParseWhole(std::string_view text, int64_t minimum, int64_t maximum, int64_t& result) {
  std::string_view rest = TrimView(text);
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return false;
  uint64_t magnitude = 0;
  constexpr uint64_t kLimit = uint64_t{1} << 63;  // |INT64_MIN|
  for (const char c : rest) {
    if (!IsDigit(c)) return false;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (magnitude > (kLimit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative && magnitude > static_cast<uint64_t>(maximum)) return false;
  if (negative && magnitude > static_cast<uint64_t>(-(minimum + 1)) + 1) return false;
  result = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

[[noreturn]] void RaiseNotInteger(std::string_view text) {
  throw EConvertError(fmt::format("'{}' não é um número inteiro válido", text));
}

}  // namespace

bool TryStrToInt(std::string_view text, int32_t& result) {
  int64_t wide = 0;
  if (!TryParseWhole(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                     wide)) {
    return false;
  }
  result = static_cast<int32_t>(wide);
  return true;
}

bool TryStrToInt64(std::string_view text, int64_t& result) {
  return TryParseWhole(text, std::numeric_limits<int64_t>::min(),
                       std::numeric_limits<int64_t>::max(), result);
}

int32_t StrToInt(std::string_view text) {
  int32_t result = 0;
  if (!TryStrToInt(text, result)) RaiseNotInteger(text);
  return result;
}

int64_t StrToInt64(std::string_view text) {
  int64_t result = 0;
  if (!TryStrToInt64(text, result)) RaiseNotInteger(text);
  return result;
}

int32_t StrToIntDef(std::string_view text, int32_t fallback) {
  int32_t result = 0;
  return TryStrToInt(text, result) ? result : fallback;
}

// Accepted: optional sign, digits with at most one decimal separator (digits on at least one
// side), an optional exponent "e5", "E-3". Rejected: grouping, "inf", "nan", hexadecimal, and
// magnitudes beyond the double range.
bool TryStrToFloat(std::string_view text, double& result, const TFormatSettings& settings) {
  const std::string_view trimmed = TrimView(text);
  const bool dot_is_decimal = settings.ThousandSeparator != '.';
  std::string normalized;
  normalized.reserve(trimmed.size());
  size_t i = 0;
  if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) {
    if (trimmed[i] == '-') normalized += '-';
    ++i;
  }
  size_t mantissa_digits = 0;
  bool seen_point = false;
  for (; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (IsDigit(c)) {
      normalized += c;
      ++mantissa_digits;
    } else if (!seen_point && (c == settings.DecimalSeparator || (c == '.' && dot_is_decimal))) {
      normalized += '.';
      seen_point = true;
    } else {
      break;
    }
  }
  if (mantissa_digits == 0) return false;
  if (i < trimmed.size()) {
    if (trimmed[i] != 'e' && trimmed[i] != 'E') return false;
    normalized += 'e';
    ++i;
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) normalized += trimmed[i++];
    size_t exponent_digits = 0;
    for (; i < trimmed.size() && IsDigit(trimmed[i]); ++i, ++exponent_digits) {
      normalized += trimmed[i];
    }
    if (exponent_digits == 0 || i != trimmed.size()) return false;
  }
  double value = 0.0;
  const char* end = normalized.data() + normalized.size();
  const std::from_chars_result parsed = std::from_chars(normalized.data(), end, value);
  if (parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(value)) return false;
  result = value;
  return true;
}

double StrToFloat(std::string_view text, const TFormatSettings& settings) {
  double result = 0.0;
  if (!TryStrToFloat(text, result, settings)) {
    throw EConvertError(fmt::format("'{}' não é um número válido", text));
  }
  return result;
}

std::string IntToStr(int64_t value) {
  return std::to_string(value);
}

}  // namespace nrw
