// PdfRenderer: the report as PDF through cairo, fonts embedded as subsets, text in UTF-8.
// Each page's glyphs are gathered per font and drawn with one cairo_show_glyphs call each, so
// a page costs a few cairo calls whatever its number of texts. Texts align in their boxes by
// the cached glyph advances; a left-aligned or centred text wider than its box shrinks to the
// smaller fonts its template section allows and is then cut at a word with "…"
// (caption_fit.h); right-aligned texts (amounts) are never cut.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/atomic_file.h"
#include "report/caption_fit.h"
#include "report/page_renderer.h"
#include "report/pdf_fonts.h"
#include "report/report_template.h"

namespace nrw::report {

struct PdfMetadata {
  std::string Title;
  std::string CreateDate;  // ISO 8601, "2026-03-15T10:30:00": the emission, for reproducibility
};

class PdfRenderer final : public PageRenderer {
 public:
  PdfRenderer(AtomicFile& out, const TReportTemplate& report_template, PdfMetadata metadata);
  ~PdfRenderer() override;

  void Begin(int page_count) override;
  void RenderPage(const PageDisplay& page) override;
  void End() override;

 private:
  struct GlyphBatch {
    cairo_scaled_font_t* Font;
    std::vector<cairo_glyph_t> Glyphs;
  };
  void PlaceRun(const TextRun& run, float band_top);
  // The glyphs of the text in run_glyphs_, and their width.
  double GlyphsOf(std::string_view text, int font);
  std::vector<cairo_glyph_t>& BatchFor(cairo_scaled_font_t* font);
  void CheckStatus() const;

  AtomicFile& out_;
  const TReportTemplate& template_;
  PdfMetadata metadata_;
  PdfFonts fonts_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int page_count_ = 0;
  std::vector<GlyphBatch> batches_;
  cairo_scaled_font_t* last_font_ = nullptr;  // the batch found last, for the next glyph
  std::vector<cairo_glyph_t>* last_batch_ = nullptr;
  std::vector<const Glyph*> run_glyphs_;
  std::string resolved_;
  FittedCaption fitted_;
};

}  // namespace nrw::report
