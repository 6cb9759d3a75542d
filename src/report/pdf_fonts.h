// PdfFonts: the template's fonts for the PDF renderer, loaded through pango (fontconfig) at
// 72 dpi, unhinted, so that one unit is one point. Shaping a whole layout per text run is too
// slow for long reports, so each character is shaped once per font and its glyph and advance
// are cached; a run is then placed glyph by glyph (no kerning). A character the font lacks is
// taken from the fallback font pango chooses for it.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "report/report_template.h"

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFont PangoFont;

namespace nrw::report {

struct Glyph {
  cairo_scaled_font_t* Font = nullptr;  // owned by PdfFonts; none: draws nothing
  unsigned long Index = 0;
  double Advance = 0;  // points
  bool Known = false;  // shaped already
};

class PdfFonts {
 public:
  PdfFonts(const std::string& family, const std::vector<FontSpec>& fonts);
  ~PdfFonts();
  PdfFonts(const PdfFonts&) = delete;
  PdfFonts& operator=(const PdfFonts&) = delete;

  int Count() const { return static_cast<int>(faces_.size()); }
  double Ascent(int font) const { return faces_.at(font).Ascent; }
  const Glyph& GlyphOf(int font, char32_t code_point) {
    const Face& face = faces_[static_cast<size_t>(font)];
    if (code_point < kLatinCached && face.Latin[code_point].Known) return face.Latin[code_point];
    return FirstGlyphOf(font, code_point);
  }

 private:
  static constexpr char32_t kLatinCached = 0x250;  // Basic Latin to Latin Extended-B

  struct Face {
    PangoFont* Font = nullptr;
    std::string Description;
    double Ascent = 0;
    std::vector<Glyph> Latin;  // by code point, below kLatinCached
    std::unordered_map<char32_t, Glyph> Others;
  };
  const Glyph& FirstGlyphOf(int font, char32_t code_point);
  Glyph Shape(const Face& face, char32_t code_point);

  PangoFontMap* map_ = nullptr;
  PangoContext* context_ = nullptr;
  std::vector<Face> faces_;
  std::vector<PangoFont*> fallbacks_;  // fonts pango chose for missing characters (referenced)
};

}  // namespace nrw::report
