/*
 * Changes and compares case through ICU: UTF-8 is turned into a UnicodeString, mapped there and
 * turned back. The root locale and default folding keep results independent of the user's
 * language, so "i" becomes "I" even on a Turkish system. Results can be longer than the input, as
 * "ß" becomes "SS" in upper case.
 */
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>

#include "rtl/unicode_case.h"

namespace nrw::unicode {
namespace {

icu::UnicodeString FromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string ToUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string Upper(std::string_view text) {
  icu::UnicodeString unicode = FromUtf8(text);
  unicode.toUpper(icu::Locale::getRoot());
  return ToUtf8(unicode);
}

std::string Lower(std::string_view text) {
  icu::UnicodeString unicode = FromUtf8(text);
  unicode.toLower(icu::Locale::getRoot());
  return ToUtf8(unicode);
}

std::string Fold(std::string_view text) {
  icu::UnicodeString unicode = FromUtf8(text);
  unicode.foldCase(U_FOLD_CASE_DEFAULT);
  return ToUtf8(unicode);
}

int CompareFolded(std::string_view a, std::string_view b) {
  const int8_t order = FromUtf8(a).caseCompare(FromUtf8(b), U_FOLD_CASE_DEFAULT);
  // Only the sign of ICU's result carries meaning, so it is reduced to -1, 0 or 1.
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace nrw::unicode
