// FontProgram: one TrueType font file as the PDF writer needs it: its metrics, the glyph of a
// character, the advance of a glyph, and a subset of the file holding only some glyphs. This
// is the writer's only view of fonts, so the writer does not depend on the library that reads
// and subsets the file (HarfBuzz, or the system's own TrueType reader: see LoadFontProgram).
//
// Every const member is safe to call from several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace nrw::report {

using GlyphId = uint16_t;

// In font units (UnitsPerEm to the em).
struct FontMetrics {
  int UnitsPerEm = 1000;
  int Ascender = 0;   // above the baseline: where a text's top is placed from its baseline
  int Descender = 0;  // below the baseline, negative
  int CapHeight = 0;
  double ItalicAngle = 0;
  std::array<int, 4> BoundingBox{};  // xMin, yMin, xMax, yMax
  std::string PostScriptName;
  GlyphId GlyphCount = 0;
};

struct FontSubset {
  std::string Data;               // the subset font file
  std::vector<GlyphId> NewGlyph;  // by original glyph: its glyph in the subset (0: dropped)
};

class FontProgram {
 public:
  virtual ~FontProgram() = default;

  virtual const FontMetrics& Metrics() const = 0;
  // 0 (the missing glyph) when the font has no glyph for the character.
  virtual GlyphId GlyphOf(char32_t code_point) const = 0;
  virtual int Advance(GlyphId glyph) const = 0;
  // The font with the given glyphs (and whatever they are built from) only. Exception when
  // the font cannot be subset.
  virtual FontSubset Subset(const std::vector<GlyphId>& glyphs) const = 0;
};

// Reads a TrueType file with the font program the build chose (NRW_PDF_FONTS). Exception
// naming the file when it cannot be read or is no font.
std::unique_ptr<FontProgram> LoadFontProgram(const std::filesystem::path& file);

}  // namespace nrw::report
