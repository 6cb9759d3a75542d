// GlyphOutlines: the outlines of a TrueType font, its 'glyf' table as 'loca' cuts it into
// glyphs: what each composite glyph is made of, and each glyph as a subset writes it, with
// the ids of its components renumbered and without hinting instructions (the subset leaves
// the hinting tables out: a PDF viewer scales the outlines itself).
//
// The whole of 'loca' is checked when the outlines are read; a glyph's own bytes when it is
// used. Errors are FontFormatError naming the glyph. The tables' bytes must outlive the object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/pdf/sfnt_file.h"

namespace nrw::report {

class GlyphOutlines {
 public:
  // `long_offsets`: head's indexToLocFormat is 1 (32-bit offsets, else 16-bit halves).
  GlyphOutlines(const FontData& loca, const FontData& glyf, bool long_offsets,
                uint32_t glyph_count);

  uint32_t GlyphCount() const { return static_cast<uint32_t>(offsets_.size() - 1); }

  // `glyphs` (those past the font's end left out) with every glyph a composite among them is
  // made of, in ascending order, once each. FontFormatError on a composite glyph that
  // contains itself, is nested too deeply or names a glyph the font does not have.
  std::vector<uint16_t> WithComponents(const std::vector<uint16_t>& glyphs) const;

  // The glyph's bytes for a subset in which glyph g is new_glyph[g]: padded to an even length
  // (16-bit 'loca' offsets count halves), empty for a glyph without outline.
  std::string SubsetGlyph(uint16_t glyph, const std::vector<uint16_t>& new_glyph) const;

 private:
  FontData Glyph(uint16_t glyph) const;
  // Where each component's glyph id is in the composite glyph's bytes, and where its
  // components end (instructions may follow).
  struct Components {
    std::vector<size_t> IdPositions;
    size_t End = 0;
  };
  Components ComponentsOf(const FontData& glyph) const;
  void Visit(uint16_t glyph, int depth, std::vector<uint8_t>& state) const;

  FontData glyf_;
  std::vector<uint32_t> offsets_;  // by glyph, and the end of the last one
};

}  // namespace nrw::report
