// FormatFloat on any mask and any double (NaN, infinities, subnormals, 1e308), and on masks of
// the plain kind a report uses ("#,##0.00") built from the input, whose text must read back as
// the value rounded to the mask's decimals. The same mask gives the same text after other masks
// have gone through the cache of parsed masks.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "nrw/rtl/format_settings.h"
#include "nrw/rtl/number_format.h"

namespace nrw::fuzz {
namespace {

// Enough masks to push the first one out of the per-thread cache.
constexpr int kOtherMasks = 9;

struct PlainMask {
  std::string text;
  int decimals = 0;
};

// Integer placeholders, an optional grouping comma, an optional point and fraction digits.
PlainMask PlainMaskFrom(FuzzInput& input) {
  PlainMask mask;
  const unsigned integer_places = 1 + input.Pick(18);
  const unsigned zeros = input.Pick(integer_places + 1);
  const bool grouping = input.Flag();
  for (unsigned i = 0; i < integer_places; ++i) {
    mask.text += i < integer_places - zeros ? '#' : '0';
    if (grouping && i == 0) mask.text += ',';
  }
  mask.decimals = static_cast<int>(input.Pick(12));
  if (mask.decimals > 0) {
    mask.text += '.';
    const unsigned fixed = input.Pick(static_cast<unsigned>(mask.decimals) + 1);
    for (int i = 0; i < mask.decimals; ++i) {
      mask.text += static_cast<unsigned>(i) < fixed ? '0' : '#';
    }
  }
  return mask;
}

// The text of a plain mask as a C number: no grouping, a '.' for the decimal separator. A mask
// of '#' alone shows nothing for zero.
double ReadBack(const std::string& text, const TFormatSettings& settings) {
  if (text.empty()) return 0;
  std::string plain;
  for (const char c : text) {
    if (c == settings.ThousandSeparator) continue;
    plain += c == settings.DecimalSeparator ? '.' : c;
  }
  char* end = nullptr;
  const double value = std::strtod(plain.c_str(), &end);
  FuzzCheck(end != plain.c_str() && *end == '\0', "a plain mask gave no number: " + text);
  return value;
}

void CheckPlainMask(const PlainMask& mask, double value) {
  const TFormatSettings& settings = FormatSettings();
  const std::string text = FormatFloat(mask.text, value, settings);
  if (!std::isfinite(value) || std::fabs(value) >= 1e15) return;
  const double shown = ReadBack(text, settings);
  const double unit = std::pow(10.0, -mask.decimals);
  // Half a unit of the last decimal shown, and the double's own precision at that magnitude.
  const double slack = unit / 2 + std::fabs(value) * 1e-15 + 1e-300;
  FuzzCheck(std::fabs(shown - value) <= slack,
            "'" + mask.text + "' shows " + text + " for another value");
  FuzzCheck(text.find('-') == std::string::npos || shown != 0,
            "a value that rounds to zero shows a minus sign: " + text);
}

}  // namespace
}  // namespace nrw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nrw;
  using namespace nrw::fuzz;
  FuzzInput input(data, size);
  const uint8_t mode = input.Byte();
  const double value =
      (mode & 1) != 0 ? input.Raw<double>() : static_cast<double>(input.Raw<int32_t>()) / 100;
  if ((mode & 2) != 0) {
    CheckPlainMask(PlainMaskFrom(input), value);
    return 0;
  }
  const std::string mask(input.Rest());
  const std::string first = FormatFloat(mask, value);
  for (int i = 0; i < kOtherMasks; ++i) FormatFloat(mask + std::to_string(i), value);
  FuzzCheck(FormatFloat(mask, value) == first, "the same mask gave another text from the cache");
  FloatToStr(value);
  return 0;
}
