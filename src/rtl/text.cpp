#include "nrw/rtl/text.h"

#include <algorithm>
#include <cstdint>

#include "rtl/unicode_case.h"

// Pure ASCII text, by far the most common case (column and parameter names), takes a byte-wise
// path; anything else goes through full Unicode case folding (unicode_case.h). Both paths agree:
// the folded form of ASCII text is its lower case. Bytes that are no valid UTF-8 read as U+FFFD.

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

// Full case folding as UTF-8 (ASCII text: its lower case).
std::string FoldCase(std::string_view text) {
  if (IsAscii(text)) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
    return out;
  }
  return unicode::Fold(text);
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
  return unicode::Upper(text);
}

std::string LowerCase(std::string_view text) {
  if (IsAscii(text)) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
    return out;
  }
  return unicode::Lower(text);
}

bool SameText(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) return a.size() == b.size() && CompareAsciiNoCase(a, b) == 0;
  return CompareText(a, b) == 0;
}

int CompareText(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) return CompareAsciiNoCase(a, b);
  return unicode::CompareFolded(a, b);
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
