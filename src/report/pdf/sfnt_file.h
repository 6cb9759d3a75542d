// The container of a TrueType font file: its tables found by their four-letter tags, read
// through FontData, a view that checks every read against the bytes it covers; and the
// inverse, a font file made of tables, with the directory and checksums a reader verifies.
//
// A read outside the view, a table outside the file or a file that is no TrueType font raises
// FontFormatError saying what is wrong in Portuguese, without the file's name: whoever opened
// the file adds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nrw/rtl/exceptions.h"

namespace nrw::report {

class FontFormatError : public Exception {
 public:
  using Exception::Exception;
};

using FontTag = uint32_t;

constexpr FontTag MakeFontTag(const char (&name)[5]) {
  return (static_cast<FontTag>(static_cast<uint8_t>(name[0])) << 24) |
         (static_cast<FontTag>(static_cast<uint8_t>(name[1])) << 16) |
         (static_cast<FontTag>(static_cast<uint8_t>(name[2])) << 8) |
         static_cast<FontTag>(static_cast<uint8_t>(name[3]));
}
std::string FontTagName(FontTag tag);  // "cmap", "OS/2"

// Big-endian numbers of a range of bytes, each read checked against the range.
class FontData {
 public:
  // `what` names the range in errors: "tabela 'cmap'".
  FontData(std::string_view bytes, std::string what) : bytes_(bytes), what_(std::move(what)) {}

  size_t Size() const { return bytes_.size(); }
  std::string_view Bytes() const { return bytes_; }
  const std::string& What() const { return what_; }

  uint8_t U8(size_t at) const { return static_cast<uint8_t>(bytes_[Check(at, 1)]); }
  uint16_t U16(size_t at) const {
    const size_t i = Check(at, 2);
    return static_cast<uint16_t>((Byte(i) << 8) | Byte(i + 1));
  }
  int16_t S16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) const {
    const size_t i = Check(at, 4);
    return (Byte(i) << 24) | (Byte(i + 1) << 16) | (Byte(i + 2) << 8) | Byte(i + 3);
  }
  int32_t S32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  // `size` bytes from `at`; `what` names them in errors of their own reads.
  FontData Part(size_t at, size_t size, std::string what) const {
    return FontData(bytes_.substr(Check(at, size), size), std::move(what));
  }
  // Whether `size` bytes from `at` lie inside.
  bool Holds(size_t at, size_t size) const {
    return at <= bytes_.size() && size <= bytes_.size() - at;
  }
  [[noreturn]] void Fail(std::string_view why) const;

 private:
  uint32_t Byte(size_t i) const { return static_cast<uint8_t>(bytes_[i]); }
  size_t Check(size_t at, size_t size) const {
    if (!Holds(at, size)) FailOutside(at, size);
    return at;
  }
  [[noreturn]] void FailOutside(size_t at, size_t size) const;

  std::string_view bytes_;
  std::string what_;
};

// The tables of a font file held in memory.
class SfntFile {
 public:
  // Reads the table directory: FontFormatError when the bytes are no TrueType font (a
  // PostScript-outline OpenType or a collection among them) or a table lies outside them.
  explicit SfntFile(std::string bytes);
  SfntFile(const SfntFile&) = delete;
  SfntFile& operator=(const SfntFile&) = delete;

  std::optional<FontData> Table(FontTag tag) const;
  // FontFormatError when the font has no such table.
  FontData RequiredTable(FontTag tag) const;

 private:
  struct Entry {
    FontTag Tag;
    uint32_t Offset;
    uint32_t Length;
  };
  std::string bytes_;
  std::vector<Entry> entries_;  // by tag
};

// Big-endian 16-bit numbers written into font tables: appended, or over the two bytes at `at`.
void AppendU16(std::string& out, uint32_t value);
void PutU16(std::string& out, size_t at, uint16_t value);

// A TrueType file of the given tables (any order; a tag once): the directory, each table's
// checksum and, when there is a 'head' table, its checkSumAdjustment.
std::string WriteSfnt(std::vector<std::pair<FontTag, std::string>> tables);

}  // namespace nrw::report
