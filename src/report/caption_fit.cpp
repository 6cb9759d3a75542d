#include "report/caption_fit.h"

#include <vector>

#include "rtl/utf8.h"

namespace nrw::report {
namespace {

bool IsBlank(char32_t c) {
  return c == U' ' || c == U'\t';
}

// What may go before the ellipsis at a cut: not a blank or a separating punctuation mark.
bool EndsAWord(char32_t c) {
  return !IsBlank(c) && c != U',' && c != U';' && c != U':' && c != U'-' && c != U'–' &&
         c != U'(' && c != U'/';
}

double Width(const std::u32string& text, int font, const CharAdvance& advance) {
  double width = 0;
  for (const char32_t c : text) width += advance(font, c);
  return width;
}

std::string Encoded(const std::u32string& text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) unicode::AppendUtf8(out, text[i]);
  return out;
}

// The longest start of the text that ends a word (or, when no word fits, any start) and fits
// with the ellipsis after it.
std::string CutText(const std::u32string& text, double width, int font,
                    const CharAdvance& advance) {
  double ellipsis = 0;
  for (size_t pos = 0; pos < kEllipsis.size();)
    ellipsis += advance(font, unicode::NextCodePoint(kEllipsis, pos));
  if (ellipsis > width) return {};
  double used = ellipsis;
  size_t fits = 0;      // characters that fit with the ellipsis
  size_t word_end = 0;  // length of the longest start ending a word that fits
  for (size_t i = 0; i < text.size(); ++i) {
    used += advance(font, text[i]);
    if (used > width) break;
    fits = i + 1;
    const bool at_word_end = i + 1 == text.size() || !EndsAWord(text[i + 1]);
    if (at_word_end && EndsAWord(text[i])) word_end = i + 1;
  }
  size_t length = word_end > 0 ? word_end : fits;
  while (length > 0 && !EndsAWord(text[length - 1])) --length;
  if (length == 0) length = fits;
  return Encoded(text, length) + std::string(kEllipsis);
}

}  // namespace

FittedCaption FitCaption(std::string_view text, double width, int font,
                         std::span<const uint8_t> smaller, const CharAdvance& advance) {
  const std::u32string chars = unicode::DecodeUtf8(text);
  if (Width(chars, font, advance) <= width) return {};
  FittedCaption fitted;
  fitted.Changed = true;
  for (const uint8_t candidate : smaller) {
    fitted.Font = candidate;
    if (Width(chars, candidate, advance) <= width) {
      fitted.Text.assign(text);
      return fitted;
    }
  }
  if (smaller.empty()) fitted.Font = font;
  fitted.Text = CutText(chars, width, fitted.Font, advance);
  return fitted;
}

FittedCaption FitCaptionKeepingEnd(std::string_view text, size_t kept, double width, int font,
                                   std::span<const uint8_t> smaller, const CharAdvance& advance) {
  FittedCaption fitted = FitCaption(text, width, font, smaller, advance);
  if (kept == 0 || kept >= text.size() || !fitted.Changed) return fitted;
  const std::string_view end = text.substr(text.size() - kept);
  if (fitted.Text == text) return fitted;  // a smaller font was enough
  const double end_width = Width(unicode::DecodeUtf8(end), fitted.Font, advance);
  const std::string_view start = text.substr(0, text.size() - kept);
  const std::u32string chars = unicode::DecodeUtf8(start);
  std::string cut = Width(chars, fitted.Font, advance) + end_width <= width
                        ? std::string(start)
                        : CutText(chars, width - end_width, fitted.Font, advance);
  fitted.Text = cut + std::string(end);
  return fitted;
}

}  // namespace nrw::report
