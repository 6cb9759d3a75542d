#include "report/name_key.h"

#include <algorithm>

#include "nrw/rtl/text.h"

namespace nrw::report {
namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string FoldName(std::string_view name) {
  if (!IsAscii(name)) return LowerCase(name);
  std::string folded(name);
  std::transform(folded.begin(), folded.end(), folded.begin(), AsciiLower);
  return folded;
}

// FNV-1a over the folded bytes; ASCII names fold byte by byte without a copy.
size_t NameHash::operator()(std::string_view name) const {
  const auto fnv = [](std::string_view folded_or_ascii) {
    size_t hash = 14695981039346656037ULL;
    for (const char c : folded_or_ascii) {
      hash ^= static_cast<unsigned char>(AsciiLower(c));
      hash *= 1099511628211ULL;
    }
    return hash;
  };
  if (IsAscii(name)) return fnv(name);
  return fnv(LowerCase(name));
}

bool NameEqual::operator()(std::string_view a, std::string_view b) const {
  if (IsAscii(a) && IsAscii(b)) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return AsciiLower(x) == AsciiLower(y);
           });
  }
  return SameText(a, b);
}

}  // namespace nrw::report
