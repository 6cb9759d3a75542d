#include "nrw/rtl/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

// Numbers are formatted from their decimal text, never by scaling doubles: the shortest text
// that reads back as the same double is what the user typed or sees, so rounding works on it
// (1.005 is "1.005", and rounds half away from zero to 1.01).

namespace nrw {

namespace {

// A non-negative decimal 0.<digits> x 10^point; digits has no leading zero (empty for zero).
struct DecimalText {
  std::string digits;
  int point = 0;
};

// The magnitude of a finite double as decimal digits: the shortest round-trip text, or the
// given number of significant digits.
DecimalText DecimalOf(double value, std::optional<int> significant = std::nullopt) {
  value = std::fabs(value);
  DecimalText result;
  if (value == 0.0) return result;
  char buffer[64];
  const std::to_chars_result written =
      significant
          ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                          *significant - 1)
          : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<size_t>(written.ptr - buffer));
  const size_t e = text.find('e');
  result.digits.reserve(e);
  for (const char c : text.substr(0, e)) {
    if (c != '.') result.digits += c;
  }
  // to_chars writes the exponent with its sign ("e+05", "e-07"); from_chars takes no '+'.
  const std::string_view exponent = text.substr(e + 1);
  int power = 0;
  std::from_chars(exponent.data() + (exponent.front() == '+' ? 1 : 0),
                  exponent.data() + exponent.size(), power);
  result.point = power + 1;
  while (!result.digits.empty() && result.digits.back() == '0') result.digits.pop_back();
  return result;
}

// Adds one unit in the last place of a digit string.
void IncrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// The magnitude rounded half away from zero to `decimals` places, split at the point.
struct FixedDigits {
  std::string integer;   // no leading zeros; empty when the integer part is zero
  std::string fraction;  // exactly `decimals` digits
  bool IsZero() const {
    return integer.empty() && fraction.find_first_not_of('0') == std::string::npos;
  }
};

FixedDigits RoundDecimal(const DecimalText& decimal, int decimals) {
  const long kept_count = static_cast<long>(decimal.point) + decimals;
  const long length = static_cast<long>(decimal.digits.size());
  std::string kept;
  bool round_up = false;
  if (kept_count == 0 && length > 0) {
    round_up = decimal.digits[0] >= '5';
  } else if (kept_count > 0) {
    kept = decimal.digits.substr(0, static_cast<size_t>(std::min(kept_count, length)));
    if (kept_count > length) kept.append(static_cast<size_t>(kept_count - length), '0');
    round_up = kept_count < length && decimal.digits[static_cast<size_t>(kept_count)] >= '5';
  }
  if (round_up) IncrementDigits(kept);
  const size_t needed = static_cast<size_t>(decimals) + 1;
  if (kept.size() < needed) kept.insert(0, needed - kept.size(), '0');
  FixedDigits result;
  result.integer = kept.substr(0, kept.size() - static_cast<size_t>(decimals));
  result.fraction = kept.substr(kept.size() - static_cast<size_t>(decimals));
  const size_t first = result.integer.find_first_not_of('0');
  result.integer.erase(0, first == std::string::npos ? result.integer.size() : first);
  return result;
}

// One section of a mask, read into placeholders, the point and literal text.
struct MaskToken {
  enum Kind { kDigit, kPoint, kLiteral } kind;
  std::string text;  // the literal text; for a digit "0" or "#"
};

struct MaskSection {
  std::vector<MaskToken> tokens;
  bool grouping = false;
  int integer_places = 0;
  int min_integer_digits = 0;
  int max_fraction_digits = 0;
  int min_fraction_digits = 0;
  bool has_point = false;
  bool only_placeholders = false;  // digits and the point, no literal text ("#,##0.00")
  bool HasPlaceholders() const { return integer_places > 0 || max_fraction_digits > 0; }
};

void AppendLiteral(std::vector<MaskToken>& tokens, std::string_view text) {
  if (!tokens.empty() && tokens.back().kind == MaskToken::kLiteral) {
    tokens.back().text += text;
  } else {
    tokens.push_back({MaskToken::kLiteral, std::string(text)});
  }
}

MaskSection ParseSection(std::string_view mask) {
  MaskSection section;
  int first_zero = -1;
  for (size_t i = 0; i < mask.size(); ++i) {
    const char c = mask[i];
    if (c == '\'' || c == '"') {
      const size_t close = mask.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? mask.size() : close;
      AppendLiteral(section.tokens, mask.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '0' || c == '#') {
      section.tokens.push_back({MaskToken::kDigit, std::string(1, c)});
      if (section.has_point) {
        ++section.max_fraction_digits;
        if (c == '0') section.min_fraction_digits = section.max_fraction_digits;
      } else {
        if (c == '0' && first_zero < 0) first_zero = section.integer_places;
        ++section.integer_places;
      }
    } else if (c == '.') {
      if (!section.has_point) section.tokens.push_back({MaskToken::kPoint, {}});
      section.has_point = true;
    } else if (c == ',') {
      if (!section.has_point) section.grouping = true;
    } else {
      AppendLiteral(section.tokens, mask.substr(i, 1));
    }
  }
  if (first_zero >= 0) section.min_integer_digits = section.integer_places - first_zero;
  section.only_placeholders =
      section.integer_places > 0 &&
      std::all_of(section.tokens.begin(), section.tokens.end(),
                  [](const MaskToken& token) { return token.kind != MaskToken::kLiteral; });
  return section;
}

std::vector<std::string_view> SplitSections(std::string_view mask) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    const char c = mask[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';' && sections.size() < 2) {
      sections.push_back(mask.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(mask.substr(start));
  return sections;
}

// The integer digits laid into the placeholders from the right: extra digits go before the
// leftmost placeholder, literal text between placeholders stays where the mask puts it.
std::string LayOutInteger(const MaskSection& section, size_t point_index, std::string digits,
                          const TFormatSettings& settings) {
  if (digits.size() < static_cast<size_t>(section.min_integer_digits)) {
    digits.insert(0, static_cast<size_t>(section.min_integer_digits) - digits.size(), '0');
  }
  std::vector<std::string_view> pieces;  // right to left
  const std::string separator(1, settings.ThousandSeparator);
  size_t remaining = digits.size();
  size_t emitted = 0;
  const auto emit_digit = [&]() {
    if (section.grouping && emitted > 0 && emitted % 3 == 0) pieces.push_back(separator);
    --remaining;
    pieces.push_back(std::string_view(digits).substr(remaining, 1));
    ++emitted;
  };
  int placeholders_seen = 0;
  for (size_t i = point_index; i-- > 0;) {
    const MaskToken& token = section.tokens[i];
    if (token.kind == MaskToken::kLiteral) {
      pieces.push_back(token.text);
      continue;
    }
    ++placeholders_seen;
    if (placeholders_seen == section.integer_places) {
      while (remaining > 0) emit_digit();
    } else if (remaining > 0) {
      emit_digit();
    }
  }
  std::string out;
  for (size_t i = pieces.size(); i-- > 0;) out += pieces[i];
  return out;
}

std::string FormatSection(const MaskSection& section, const FixedDigits& number,
                          const TFormatSettings& settings) {
  size_t point_index = section.tokens.size();
  for (size_t i = 0; i < section.tokens.size(); ++i) {
    if (section.tokens[i].kind == MaskToken::kPoint) point_index = i;
  }
  std::string fraction = number.fraction;
  while (fraction.size() > static_cast<size_t>(section.min_fraction_digits) &&
         fraction.back() == '0') {
    fraction.pop_back();
  }
  std::string out;
  if (section.integer_places > 0) {
    out = LayOutInteger(section, point_index, number.integer, settings);
  } else {
    // No integer placeholder: literals as written, the integer digits just before the point.
    for (size_t i = 0; i < point_index; ++i) out += section.tokens[i].text;
    if (section.HasPlaceholders()) out += number.integer;
  }
  size_t next_fraction_digit = 0;
  for (size_t i = point_index; i < section.tokens.size(); ++i) {
    const MaskToken& token = section.tokens[i];
    if (token.kind == MaskToken::kPoint) {
      if (!fraction.empty()) out += settings.DecimalSeparator;
    } else if (token.kind == MaskToken::kLiteral) {
      out += token.text;
    } else if (next_fraction_digit < fraction.size()) {
      out += fraction[next_fraction_digit++];
    }
  }
  return out;
}

std::optional<std::string> NonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  return std::nullopt;
}

template <class Unsigned>
std::string HexDigits(Unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), kHex[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (out.size() < static_cast<size_t>(std::max(digits, 0))) {
    out.insert(0, static_cast<size_t>(digits) - out.size(), '0');
  }
  return out;
}

// A mask read once: its sections, parsed. A report formats thousands of values with the same
// few masks, so the last masks seen are kept per thread.
struct ParsedMask {
  bool first_empty = false;
  MaskSection positive;
  std::optional<MaskSection> negative;
  std::optional<MaskSection> zero;
};

ParsedMask ParseMask(std::string_view mask) {
  const std::vector<std::string_view> texts = SplitSections(mask);
  ParsedMask parsed;
  parsed.first_empty = texts[0].empty();
  if (parsed.first_empty) return parsed;
  parsed.positive = ParseSection(texts[0]);
  if (texts.size() >= 2 && !texts[1].empty()) parsed.negative = ParseSection(texts[1]);
  if (texts.size() >= 3 && !texts[2].empty()) parsed.zero = ParseSection(texts[2]);
  return parsed;
}

const ParsedMask& CachedMask(std::string_view mask) {
  struct Entry {
    std::string mask;
    ParsedMask parsed;
  };
  static constexpr size_t kCachedMasks = 8;
  thread_local std::vector<Entry> cache;
  cache.reserve(kCachedMasks);
  thread_local size_t next_victim = 0;
  for (const Entry& entry : cache) {
    if (entry.mask == mask) return entry.parsed;
  }
  if (cache.size() < kCachedMasks) {
    cache.push_back({std::string(mask), ParseMask(mask)});
    return cache.back().parsed;
  }
  Entry& victim = cache[next_victim];
  next_victim = (next_victim + 1) % kCachedMasks;
  victim = {std::string(mask), ParseMask(mask)};
  return victim.parsed;
}

// A section of placeholders only ("#,##0.00", "0000"), the way RoundDecimal and FormatSection
// lay it out, in a few bytes on the stack: the masks of amounts and codes, formatted for every
// line of a report. `digits` are the value's significant digits (none for zero) and `point`
// their decimal exponent, as DecimalText has them. False when the number is too long for the
// buffers, or rounds to zero unless `as_zero` (the zero section's own call); the caller then
// takes the general path.
bool FormatPlaceholders(const MaskSection& section, std::string_view digits, int point,
                        bool negative_sign, bool as_zero, const TFormatSettings& settings,
                        std::string& out) {
  constexpr int kRoom = 64;
  const int decimals = section.max_fraction_digits;
  const int length = static_cast<int>(digits.size());
  const int kept_count = point + decimals;
  if (kept_count > kRoom - 2 || decimals > kRoom / 2) return false;
  char kept[kRoom];
  int size = 0;
  bool round_up = false;
  if (kept_count == 0 && length > 0) {
    round_up = digits[0] >= '5';
  } else if (kept_count > 0) {
    for (; size < kept_count; ++size) kept[size] = size < length ? digits[size] : '0';
    round_up = kept_count < length && digits[static_cast<size_t>(kept_count)] >= '5';
  }
  if (round_up) {
    int i = size;
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i > 0) {
      ++kept[i - 1];
    } else {
      std::memmove(kept + 1, kept, static_cast<size_t>(size));
      kept[0] = '1';
      ++size;
    }
  }
  const int needed = decimals + 1;
  if (size < needed) {
    std::memmove(kept + (needed - size), kept, static_cast<size_t>(size));
    std::memset(kept, '0', static_cast<size_t>(needed - size));
    size = needed;
  }
  const int integer_end = size - decimals;
  int integer_begin = 0;
  while (integer_begin < integer_end && kept[integer_begin] == '0') ++integer_begin;
  int fraction_end = size;
  bool zero = integer_begin == integer_end;
  for (int i = integer_end; zero && i < size; ++i) zero = kept[i] == '0';
  if (zero != as_zero) return false;  // a value that rounds to zero takes the zero section
  while (fraction_end - integer_end > section.min_fraction_digits &&
         kept[fraction_end - 1] == '0') {
    --fraction_end;
  }

  char text[2 * kRoom];
  int at = 0;
  if (negative_sign) text[at++] = '-';
  const int integer_digits = integer_end - integer_begin;
  const int padding = std::max(0, section.min_integer_digits - integer_digits);
  const int total = padding + integer_digits;
  for (int i = 0; i < total; ++i) {
    if (section.grouping && i > 0 && (total - i) % 3 == 0) text[at++] = settings.ThousandSeparator;
    text[at++] = i < padding ? '0' : kept[integer_begin + i - padding];
  }
  if (fraction_end > integer_end) {
    text[at++] = settings.DecimalSeparator;
    for (int i = integer_end; i < fraction_end; ++i) text[at++] = kept[i];
  }
  out.assign(text, static_cast<size_t>(at));
  return true;
}

// The significant digits of a finite, non-zero magnitude (shortest round-trip) into `buffer`,
// with the decimal exponent as DecimalText counts it.
std::string_view ShortestDigits(double value, char (&buffer)[32], int& point) {
  char scientific[64];
  const std::to_chars_result written = std::to_chars(
      scientific, scientific + sizeof scientific, std::fabs(value), std::chars_format::scientific);
  const std::string_view text(scientific, static_cast<size_t>(written.ptr - scientific));
  const size_t e = text.find('e');
  size_t count = 0;
  for (const char c : text.substr(0, e)) {
    if (c != '.' && count < sizeof buffer) buffer[count++] = c;
  }
  const std::string_view exponent = text.substr(e + 1);
  int power = 0;
  std::from_chars(exponent.data() + (exponent.front() == '+' ? 1 : 0),
                  exponent.data() + exponent.size(), power);
  point = power + 1;
  while (count > 0 && buffer[count - 1] == '0') --count;
  return {buffer, count};
}

}  // namespace

// An empty mask (or an empty first section) formats the value as FloatToStr does. A value that
// rounds to zero takes the zero section when there is one, else the first section, unsigned.
// An empty negative or zero section counts as absent.
std::string FormatFloat(std::string_view mask, double value, const TFormatSettings& settings) {
  if (auto text = NonFiniteText(value)) return *text;
  const ParsedMask& parsed = CachedMask(mask);
  if (parsed.first_empty) return FloatToStr(value, settings);
  const MaskSection& positive = parsed.positive;
  const std::optional<MaskSection>& negative = parsed.negative;
  const std::optional<MaskSection>& zero = parsed.zero;
  {
    const MaskSection& section = value < 0 && negative ? *negative : positive;
    if (section.only_placeholders && value != 0.0) {
      char buffer[32];
      int point = 0;
      const std::string_view digits = ShortestDigits(value, buffer, point);
      std::string text;
      if (FormatPlaceholders(section, digits, point, value < 0 && !negative, false, settings,
                             text)) {
        return text;
      }
    }
    const MaskSection& zero_section = zero ? *zero : positive;
    if (value == 0.0 && zero_section.only_placeholders) {
      std::string text;
      if (FormatPlaceholders(zero_section, {}, 0, false, true, settings, text)) return text;
    }
  }
  const DecimalText decimal = DecimalOf(value);

  const auto format_zero = [&]() {
    const MaskSection& section = zero ? *zero : positive;
    return FormatSection(section, RoundDecimal(DecimalText{}, section.max_fraction_digits),
                         settings);
  };
  const MaskSection& section = value < 0 && negative ? *negative : positive;
  const FixedDigits rounded = RoundDecimal(decimal, section.max_fraction_digits);
  if (rounded.IsZero()) return format_zero();
  std::string text = FormatSection(section, rounded, settings);
  if (value < 0 && !negative) text.insert(0, 1, '-');
  return text;
}

std::string IntToHex(int32_t value, int digits) {
  return HexDigits(static_cast<uint32_t>(value), digits);
}

std::string IntToHex(int64_t value, int digits) {
  return HexDigits(static_cast<uint64_t>(value), digits);
}

// Fixed notation from 1E-5 up to 15 integer digits; beyond, "1,5E20" or "1E-6" (mantissa with the
// decimal separator, no plus sign, no padding of the exponent).
std::string FloatToStr(double value, const TFormatSettings& settings) {
  if (auto text = NonFiniteText(value)) return *text;
  if (value == 0.0) return "0";
  // Whole numbers below 10^15 (keys, codes, most rates) are their integer digits: no need to go
  // through the 15-digit scientific text.
  if (std::fabs(value) < 1e15 && std::trunc(value) == value) {
    char buffer[24];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value));
    return std::string(buffer, written.ptr);
  }
  const DecimalText decimal = DecimalOf(value, 15);
  const std::string& digits = decimal.digits;
  const int length = static_cast<int>(digits.size());
  const int exponent = decimal.point - 1;
  std::string out = value < 0 ? "-" : "";
  if (exponent >= -5 && exponent < 15) {
    if (decimal.point <= 0) {
      out += '0';
      out += settings.DecimalSeparator;
      out.append(static_cast<size_t>(-decimal.point), '0');
      out += digits;
    } else if (decimal.point >= length) {
      out += digits;
      out.append(static_cast<size_t>(decimal.point - length), '0');
    } else {
      out += digits.substr(0, static_cast<size_t>(decimal.point));
      out += settings.DecimalSeparator;
      out += digits.substr(static_cast<size_t>(decimal.point));
    }
    return out;
  }
  out += digits[0];
  if (length > 1) {
    out += settings.DecimalSeparator;
    out += digits.substr(1);
  }
  out += 'E';
  out += std::to_string(exponent);
  return out;
}

}  // namespace nrw
