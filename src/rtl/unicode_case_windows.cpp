#include <algorithm>

#include "nrw/rtl/windows_api.h"
#include "rtl/case_folding.h"
#include "rtl/unicode_case.h"

namespace nrw::unicode {
namespace {

std::string MapCase(std::string_view text, DWORD flags) {
  const std::wstring wide = WideFromUtf8(text);
  if (wide.empty()) return {};
  const int size =
      LCMapStringEx(LOCALE_NAME_INVARIANT, flags | LCMAP_LINGUISTIC_CASING, wide.data(),
                    static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr, 0);
  std::wstring mapped(static_cast<size_t>(size), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, flags | LCMAP_LINGUISTIC_CASING, wide.data(),
                static_cast<int>(wide.size()), mapped.data(), size, nullptr, nullptr, 0);
  return Utf8FromWide(mapped);
}

// The text folded, as UTF-16.
std::wstring FoldWide(std::string_view text) {
  const std::wstring wide = WideFromUtf8(text);
  std::u32string folded;
  folded.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = static_cast<char16_t>(wide[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      const char32_t low = static_cast<char16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendFolded(c, folded);
  }
  std::wstring out;
  out.reserve(folded.size());
  for (const char32_t c : folded) {
    if (c >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

}  // namespace

std::string Upper(std::string_view text) {
  return MapCase(text, LCMAP_UPPERCASE);
}

std::string Lower(std::string_view text) {
  return MapCase(text, LCMAP_LOWERCASE);
}

std::string Fold(std::string_view text) {
  return Utf8FromWide(FoldWide(text));
}

int CompareFolded(std::string_view a, std::string_view b) {
  const std::wstring x = FoldWide(a);
  const std::wstring y = FoldWide(b);
  const int order = x.compare(y);  // wchar_t is unsigned 16-bit here: code unit order
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace nrw::unicode
