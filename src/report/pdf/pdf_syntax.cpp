#include "nrw/report/pdf/pdf_syntax.h"

#include <cmath>

#include "rtl/utf8.h"

namespace nrw::report {

void AppendInteger(std::string& out, int64_t value) {
  char digits[24];
  int count = 0;
  uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : value;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) out += '-';
  while (count > 0) out += digits[--count];
}

void AppendHundredths(std::string& out, int64_t hundredths) {
  if (hundredths < 0) {
    out += '-';
    hundredths = -hundredths;
  }
  AppendInteger(out, hundredths / 100);
  const int fraction = static_cast<int>(hundredths % 100);
  if (fraction == 0) return;
  out += '.';
  out += static_cast<char>('0' + fraction / 10);
  if (fraction % 10 != 0) out += static_cast<char>('0' + fraction % 10);
}

void AppendNumber(std::string& out, double value) {
  AppendHundredths(out, std::llround(value * 100));
}

namespace {

// PDFDocEncoding shares its printable characters with ISO Latin-1 but for 0xA0 and 0xAD.
bool InDocEncoding(char32_t c) {
  return (c >= 0x20 && c < 0x7F) || (c > 0xA0 && c <= 0xFF && c != 0xAD);
}

}  // namespace

std::string TextString(std::string_view utf8) {
  std::u32string text = unicode::DecodeUtf8(utf8);
  bool one_byte = true;
  for (char32_t& c : text) {
    if (c < 0x20) c = U' ';
    if (!InDocEncoding(c)) one_byte = false;
  }
  std::string out;
  if (one_byte) {
    out += '(';
    for (const char32_t c : text) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += static_cast<char>(c);
    }
    out += ')';
    return out;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto unit = [&out](uint32_t value) {
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
  };
  out += "<FEFF";
  for (char32_t c : text) {
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  }
  out += '>';
  return out;
}

std::string NameChars(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = byte > 0x20 && byte < 0x7F &&
                       std::string_view("()<>[]{}/%#").find(c) == std::string_view::npos;
    if (plain) {
      out += c;
    } else {
      out += '#';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace nrw::report
