// PdfFace: one font face of a PDF document (the template's family, regular or bold) over its
// FontProgram: the glyph and advance shown for each character, cached for the common range
// so that placing a text costs a table lookup a character, and the PDF objects that embed
// the face as a subset of the characters the document used (Type 0 font, CIDFontType2,
// Identity-H, ToUnicode map).
//
// Character codes in the content streams are the font's own glyph ids (CIDs), mapped to the
// subset's glyphs by a CIDToGIDMap: a page's content is thus known before the subset is, and
// pages can be written as they come, on any thread. Tabs and line breaks show as a blank; a
// character the font lacks shows as '?' (and extracts as '?').
//
// Glyph lookups are const and safe from several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nrw/report/pdf/pdf_syntax.h"
#include "report/pdf/font_program.h"

namespace nrw::report {

struct FaceGlyph {
  GlyphId Glyph = 0;
  uint8_t CodeSize = 0;  // of Code
  int Advance = 0;       // font units
  char32_t Shown = 0;    // the character the glyph stands for (the text's own, ' ' or '?')
  char Code[4] = {};     // the glyph id as it goes in a literal string: 2 bytes, escaped
};

// The characters some pages showed in one face.
class UsedCharacters {
 public:
  void Add(char32_t code_point) {
    if (code_point < kBits) {
      // Tested first: nearly every character is known already, and a store a character
      // would chain each one to the one before.
      uint64_t& word = bits_[code_point / 64];
      const uint64_t bit = uint64_t{1} << (code_point % 64);
      if ((word & bit) == 0) word |= bit;
    } else {
      others_.push_back(code_point);
    }
  }
  void Merge(const UsedCharacters& other);
  void Clear();
  // In ascending order, once each.
  std::vector<char32_t> List() const;

 private:
  static constexpr char32_t kBits = 0x2100;  // Latin, punctuation, currency signs
  std::vector<uint64_t> bits_ = std::vector<uint64_t>(kBits / 64, 0);
  std::vector<char32_t> others_;
};

class PdfFace {
 public:
  // The objects a face takes in the document: `first_object` and the next kObjectCount - 1.
  static constexpr uint32_t kObjectCount = 6;

  PdfFace(std::unique_ptr<FontProgram> program, uint32_t first_object);

  FaceGlyph GlyphFor(char32_t code_point) const {
    if (code_point < kCached) return cached_[code_point];
    return Lookup(code_point);
  }
  // The cached glyph of a common character; nullptr for others (GlyphFor looks them up).
  const FaceGlyph* Cached(char32_t code_point) const {
    return code_point < kCached ? &cached_[code_point] : nullptr;
  }
  // Points above the baseline at `size` points.
  double Ascent(double size) const { return ascender_ * size; }
  double Scale(double size) const { return size / units_per_em_; }
  uint32_t FontObject() const { return first_object_; }

  // The face's objects, embedding the glyphs of `used` only.
  void WriteObjects(const UsedCharacters& used, PdfObjectSink& sink) const;

 private:
  static constexpr char32_t kCached = 0x2100;
  FaceGlyph Lookup(char32_t code_point) const;
  std::string SubsetName(const std::vector<GlyphId>& glyphs) const;

  std::unique_ptr<FontProgram> program_;
  uint32_t first_object_;
  double units_per_em_;
  double ascender_;  // per em
  FaceGlyph missing_;
  std::vector<FaceGlyph> cached_;
};

}  // namespace nrw::report
