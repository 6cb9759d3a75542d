#include "report/pdf_renderer.h"

#include <cairo-pdf.h>
#include <fmt/format.h>

#include "host/exceptions.h"
#include "report/caption_fit.h"
#include "report/utf8.h"

namespace nrw::report {
namespace {

// A text fits its box when it passes the box's right edge by no more than this.
constexpr double kOverflowSlack = 0.5;

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<AtomicFile*>(closure)->Write(data, length);
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

// cairo's own texts are English: the causes a user can act on in words.
std::string CauseOf(cairo_status_t status) {
  switch (status) {
    case CAIRO_STATUS_WRITE_ERROR:
      return "erro ao gravar o arquivo";
    case CAIRO_STATUS_NO_MEMORY:
      return "memória insuficiente";
    case CAIRO_STATUS_FONT_TYPE_MISMATCH:
    case CAIRO_STATUS_USER_FONT_ERROR:
      return "erro na fonte do texto";
    default:
      return fmt::format("erro interno da biblioteca de PDF (cairo {})", static_cast<int>(status));
  }
}

}  // namespace

PdfRenderer::PdfRenderer(AtomicFile& out, const TReportTemplate& report_template,
                         PdfMetadata metadata)
    : out_(out),
      template_(report_template),
      metadata_(std::move(metadata)),
      fonts_(report_template.FontFamily, report_template.Fonts) {}

PdfRenderer::~PdfRenderer() {
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

void PdfRenderer::CheckStatus() const {
  cairo_status_t status = cairo_surface_status(surface_);
  if (status == CAIRO_STATUS_SUCCESS && cr_ != nullptr) status = cairo_status(cr_);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw Exception(
        fmt::format("Erro ao gerar o PDF {}: {}", out_.Destination().string(), CauseOf(status)));
  }
}

void PdfRenderer::Begin(int page_count) {
  page_count_ = page_count;
  surface_ = cairo_pdf_surface_create_for_stream(&WriteToFile, &out_, template_.PageWidth,
                                                 template_.PageHeight);
  CheckStatus();
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, metadata_.Title.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "nrw");
  if (!metadata_.CreateDate.empty()) {
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE,
                                   metadata_.CreateDate.c_str());
  }
  cr_ = cairo_create(surface_);
  CheckStatus();
}

std::vector<cairo_glyph_t>& PdfRenderer::BatchFor(cairo_scaled_font_t* font) {
  if (font == last_font_) return *last_batch_;
  last_font_ = font;
  for (GlyphBatch& batch : batches_) {
    if (batch.Font == font) return *(last_batch_ = &batch.Glyphs);
  }
  batches_.push_back({font, {}});
  last_batch_ = &batches_.back().Glyphs;  // batches_ may have moved: no older pointer is kept
  return *last_batch_;
}

void PdfRenderer::PlaceRun(const TextRun& run, float band_top) {
  const std::string* text = &run.Text;
  if (run.HasPageCount) {
    resolved_.clear();
    AppendResolvedText(run, page_count_, resolved_);
    text = &resolved_;
  }
  int font = run.Font;
  double width = GlyphsOf(*text, font);
  if (run.Align != TextAlign::Right && width > run.Width + kOverflowSlack) {
    const std::span<const uint8_t> smaller =
        run.Fit == 0 ? std::span<const uint8_t>() : template_.FitChains[run.Fit - 1];
    fitted_ = FitCaption(*text, run.Width + kOverflowSlack, font, smaller,
                         [this](int f, char32_t c) { return fonts_.GlyphOf(f, c).Advance; });
    font = fitted_.Font;
    width = GlyphsOf(fitted_.Text, font);
  }
  double x = template_.MarginLeft + run.Left;
  if (run.Align == TextAlign::Right) {
    x += run.Width - width;
  } else if (run.Align == TextAlign::Center && width < run.Width) {
    x += (run.Width - width) / 2;
  }
  // A shrunk text keeps the baseline of its own font, the line's.
  const double baseline = band_top + run.Top + fonts_.Ascent(run.Font);
  for (const Glyph* glyph : run_glyphs_) {
    if (glyph->Font != nullptr) BatchFor(glyph->Font).push_back({glyph->Index, x, baseline});
    x += glyph->Advance;
  }
}

double PdfRenderer::GlyphsOf(std::string_view text, int font) {
  run_glyphs_.clear();
  double width = 0;
  for (size_t pos = 0; pos < text.size();) {
    const Glyph& glyph = fonts_.GlyphOf(font, NextCodePoint(text, pos));
    run_glyphs_.push_back(&glyph);
    width += glyph.Advance;
  }
  return width;
}

void PdfRenderer::RenderPage(const PageDisplay& page) {
  for (GlyphBatch& batch : batches_) batch.Glyphs.clear();
  cairo_set_source_rgb(cr_, 0, 0, 0);
  for (const BandDisplay& band : page.Bands()) {
    for (uint32_t i = 0; i < band.RuleCount; ++i) {
      const RuleLine& rule = page.Rule(band.FirstRule + i);
      const double y = band.Top + rule.Top;
      cairo_set_line_width(cr_, rule.Thickness);
      cairo_move_to(cr_, template_.MarginLeft + rule.Left, y);
      cairo_line_to(cr_, template_.MarginLeft + rule.Left + rule.Width, y);
      cairo_stroke(cr_);
    }
    for (uint32_t i = 0; i < band.RunCount; ++i) PlaceRun(page.Run(band.FirstRun + i), band.Top);
  }
  for (GlyphBatch& batch : batches_) {
    if (batch.Glyphs.empty()) continue;
    cairo_set_scaled_font(cr_, batch.Font);
    cairo_show_glyphs(cr_, batch.Glyphs.data(), static_cast<int>(batch.Glyphs.size()));
  }
  cairo_show_page(cr_);
  CheckStatus();
}

void PdfRenderer::End() {
  cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_surface_finish(surface_);
  CheckStatus();
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  out_.Flush();
}

}  // namespace nrw::report
