// CairoPdfRenderer: the former PDF writer, kept to compare the new one against it: the report
// as PDF through cairo, fonts embedded as subsets, text in UTF-8.
// Each page's glyphs are gathered per font and drawn with one cairo_show_glyphs call each, so
// a page costs a few cairo calls whatever its number of texts. Texts align in their boxes by
// the cached glyph advances; left-aligned and centred texts are cut at their width, right-
// aligned texts (amounts) never are.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "report/atomic_file.h"
#include "report/page_renderer.h"
#include "report/pdf_fonts.h"
#include "report/pdf_renderer.h"
#include "report/report_template.h"

namespace nrw::report {

class CairoPdfRenderer final : public PageRenderer {
 public:
  CairoPdfRenderer(AtomicFile& out, const TReportTemplate& report_template, PdfMetadata metadata);
  ~CairoPdfRenderer() override;

  void Begin(int page_count) override;
  void RenderPage(const PageDisplay& page) override;
  void End() override;

 private:
  struct GlyphBatch {
    cairo_scaled_font_t* Font;
    std::vector<cairo_glyph_t> Glyphs;
  };
  void PlaceRun(const TextRun& run, float band_top);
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
};

}  // namespace nrw::report
