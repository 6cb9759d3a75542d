// How a text that does not fit its box is shown, for every renderer: first in the smaller fonts
// the template allows it (largest first), then, in the smallest of them, cut after the last
// whole word that fits and ended with "…". A text is cut inside a word only when its first word
// alone does not fit. Punctuation and blanks before the cut go ("terceiros, sujeita" ->
// "terceiros…").
//
// Widths come from the renderer: `advance` gives the width of one character in one font, in
// the same unit as `width` (points for PDF, columns for text).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace nrw::report {

inline constexpr std::string_view kEllipsis = "…";

struct FittedCaption {
  bool Changed = false;  // false: the text fits in its own font, as it is
  std::string Text;      // when changed
  int Font = 0;
};

using CharAdvance = std::function<double(int font, char32_t code_point)>;

FittedCaption FitCaption(std::string_view text, double width, int font,
                         std::span<const uint8_t> smaller, const CharAdvance& advance);
// The same, the last `kept` bytes of the text kept whole after the cut: "Natureza: 5.102
// Venda de…  (continuação)".
FittedCaption FitCaptionKeepingEnd(std::string_view text, size_t kept, double width, int font,
                                   std::span<const uint8_t> smaller, const CharAdvance& advance);

}  // namespace nrw::report
