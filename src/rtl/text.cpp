#include "host/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

// Pure ASCII text, by far the most common case (column and parameter names), takes a byte-wise
// path; anything else goes through ICU full case folding. Both paths agree: the folded form of
// ASCII text is its lower case. Bytes that are no valid UTF-8 read as U+FFFD.

namespace nrw {

namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

icu::UnicodeString FromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string ToUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Full case folding as UTF-8 (ASCII text: its lower case).
std::string FoldCase(std::string_view text) {
  if (IsAscii(text)) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
    return out;
  }
  icu::UnicodeString unicode = FromUtf8(text);
  unicode.foldCase(U_FOLD_CASE_DEFAULT);
  return ToUtf8(unicode);
}

int CompareAsciiNoCase(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
    const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool IsBlankOrControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F;
}

}  // namespace

std::string UpperCase(std::string_view text) {
  if (IsAscii(text)) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), AsciiUpper);
    return out;
  }
  icu::UnicodeString unicode = FromUtf8(text);
  unicode.toUpper(icu::Locale::getRoot());
  return ToUtf8(unicode);
}

std::string LowerCase(std::string_view text) {
  if (IsAscii(text)) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
    return out;
  }
  icu::UnicodeString unicode = FromUtf8(text);
  unicode.toLower(icu::Locale::getRoot());
  return ToUtf8(unicode);
}

bool SameText(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) return a.size() == b.size() && CompareAsciiNoCase(a, b) == 0;
  return CompareText(a, b) == 0;
}

int CompareText(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) return CompareAsciiNoCase(a, b);
  const int8_t order = FromUtf8(a).caseCompare(FromUtf8(b), U_FOLD_CASE_DEFAULT);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool ContainsText(std::string_view text, std::string_view sub) {
  if (sub.empty()) return true;
  return FoldCase(text).find(FoldCase(sub)) != std::string::npos;
}

std::string Trim(std::string_view text) {
  return std::string(TrimView(text));
}

std::string_view TrimView(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlankOrControl(text[begin])) ++begin;
  while (end > begin && IsBlankOrControl(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// FNV-1a over the folded bytes: equal under SameText gives equal hashes.
size_t TextHashNoCase::operator()(std::string_view s) const {
  constexpr uint64_t kOffset = 14695981039346656037ull;
  constexpr uint64_t kPrime = 1099511628211ull;
  const auto hash_bytes = [&](std::string_view bytes, auto transform) {
    uint64_t hash = kOffset;
    for (const char c : bytes) {
      hash ^= static_cast<unsigned char>(transform(c));
      hash *= kPrime;
    }
    return static_cast<size_t>(hash);
  };
  if (IsAscii(s)) return hash_bytes(s, AsciiLower);
  return hash_bytes(FoldCase(s), [](char c) { return c; });
}

}  // namespace nrw
