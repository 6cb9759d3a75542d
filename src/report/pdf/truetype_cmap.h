// CharacterMap: the glyph of each character, from a TrueType font's 'cmap' table. Of the
// subtables, the first found of the Unicode ones a text layout library prefers (full
// repertoire before the Basic Multilingual Plane, Windows before Unicode platform) is used, in
// format 12 (groups of 32-bit codes) or 4 (segments of 16-bit codes). The subtable is checked
// and turned into sorted ranges when the font is read, so a lookup is a binary search and at
// most one read of the table, in bounds already. The table's bytes must outlive the map.
#pragma once

#include <cstdint>
#include <vector>

#include "report/pdf/sfnt_file.h"

namespace nrw::report {

class CharacterMap {
 public:
  // FontFormatError when no subtable of those formats is there, or when the one chosen points
  // past the end of the table.
  CharacterMap(const FontData& cmap, uint32_t glyph_count);

  // 0 when the font has no glyph for the character.
  uint16_t GlyphOf(char32_t code_point) const;

 private:
  // Codes First..Last. Format 12: glyph Base + (code - First). Format 4 by delta:
  // (code + Base) mod 65536. Format 4 by array: the 16-bit word at byte Array + 2 (code -
  // First) of the subtable, plus Base mod 65536 unless 0.
  struct Range {
    uint32_t First;
    uint32_t Last;
    int64_t Base;
    int64_t Array;  // -1: no array
    bool Wraps;     // format 4: glyph ids modulo 65536
  };
  void ReadFormat4();
  void ReadFormat12();

  FontData subtable_;
  std::vector<Range> ranges_;  // by First
  uint32_t glyph_count_;
};

}  // namespace nrw::report
