#include "report/pdf_page_content.h"

#include <cmath>

#include "report/pdf_syntax.h"
#include "report/utf8.h"

namespace nrw::report {
namespace {

// Cut a text when its glyph passes the box's right edge by more than this.
constexpr double kOverflowSlack = 0.5;

int64_t Hundredths(double points) {
  return std::llround(points * 100);
}

void AppendGlyph(std::string& out, GlyphId glyph) {
  for (const auto byte :
       {static_cast<unsigned char>(glyph >> 8), static_cast<unsigned char>(glyph & 0xFF)}) {
    switch (byte) {
      case '(':
      case ')':
      case '\\':
        out += '\\';
        out += static_cast<char>(byte);
        break;
      case '\r':  // a bare carriage return would be read as a line end
        out += "\\r";
        break;
      default:
        out += static_cast<char>(byte);
    }
  }
}

}  // namespace

void PdfPageContent::WriteRules(const PageDisplay& page, std::string& out) {
  const double page_height = template_.PageHeight;
  double thickness = -1;
  bool open = false;
  for (const BandDisplay& band : page.Bands()) {
    for (uint32_t i = 0; i < band.RuleCount; ++i) {
      const RuleLine& rule = page.Rule(band.FirstRule + i);
      if (rule.Thickness != thickness) {
        if (open) out += "S\n";
        thickness = rule.Thickness;
        AppendNumber(out, thickness);
        out += " w\n";
      }
      const double left = template_.MarginLeft + rule.Left;
      const double y = page_height - (band.Top + rule.Top);
      AppendNumber(out, left);
      out += ' ';
      AppendNumber(out, y);
      out += " m ";
      AppendNumber(out, left + rule.Width);
      out += ' ';
      AppendNumber(out, y);
      out += " l\n";
      open = true;
    }
  }
  if (open) out += "S\n";
}

void PdfPageContent::WriteRun(const TextRun& run, float band_top, std::string& out,
                              std::vector<UsedCharacters>& used) {
  const std::string* text = &run.Text;
  if (run.HasPageCount) {
    resolved_.clear();
    AppendResolvedText(run, page_count_, resolved_);
    text = &resolved_;
  }
  const PdfFontUse& font = fonts_[run.Font < fonts_.size() ? run.Font : 0];
  const PdfFace& face = *font.Face;
  UsedCharacters& chars = used[static_cast<size_t>(font.FaceIndex)];
  glyphs_.clear();
  int64_t units = 0;
  for (size_t pos = 0; pos < text->size();) {
    const FaceGlyph glyph = face.GlyphFor(NextCodePoint(*text, pos));
    glyphs_.push_back(glyph);
    units += glyph.Advance;
  }
  const double scale = face.Scale(font.Size);
  const double width = static_cast<double>(units) * scale;
  double x = template_.MarginLeft + run.Left;
  const double box_right = x + run.Width + kOverflowSlack;
  if (run.Align == TextAlign::Right) {
    x += run.Width - width;
  } else if (run.Align == TextAlign::Center && width < run.Width) {
    x += (run.Width - width) / 2;
  }
  size_t shown = glyphs_.size();
  if (run.Align != TextAlign::Right && width > run.Width + kOverflowSlack) {
    double right = x;
    for (size_t i = 0; i < glyphs_.size(); ++i) {
      right += glyphs_[i].Advance * scale;
      if (right > box_right) {
        shown = i;
        break;
      }
    }
  }
  if (shown == 0) return;

  if (static_cast<int>(run.Font) != font_) {
    font_ = run.Font;
    out += "/F";
    AppendInteger(out, font.FaceIndex);
    out += ' ';
    AppendNumber(out, font.Size);
    out += " Tf\n";
  }
  const int64_t left = Hundredths(x);
  const int64_t baseline =
      Hundredths(template_.PageHeight - (band_top + run.Top + face.Ascent(font.Size)));
  AppendHundredths(out, left - x_);
  out += ' ';
  AppendHundredths(out, baseline - y_);
  out += " Td(";
  x_ = left;
  y_ = baseline;
  for (size_t i = 0; i < shown; ++i) {
    AppendGlyph(out, glyphs_[i].Glyph);
    chars.Add(glyphs_[i].Shown);
  }
  out += ")Tj\n";
}

void PdfPageContent::Write(const PageDisplay& page, int page_count, std::string& out,
                           std::vector<UsedCharacters>& used) {
  out.clear();
  WriteRules(page, out);
  out += "BT\n";
  font_ = -1;
  x_ = 0;
  y_ = 0;
  page_count_ = page_count;
  for (const BandDisplay& band : page.Bands()) {
    for (uint32_t i = 0; i < band.RunCount; ++i) {
      WriteRun(page.Run(band.FirstRun + i), band.Top, out, used);
    }
  }
  out += "ET\n";
}

}  // namespace nrw::report
