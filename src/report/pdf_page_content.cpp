#include "report/pdf_page_content.h"

#include <cstring>
#include <span>

#include "nrw/report/pdf/pdf_syntax.h"
#include "report/caption_fit.h"
#include "rtl/utf8.h"

namespace nrw::report {
namespace {

// Cut a text when its glyph passes the box's right edge by more than this.
constexpr double kOverflowSlack = 0.5;

// Half away from zero, like llround, without a library call.
int64_t Rounded(double value) {
  return static_cast<int64_t>(value < 0 ? value - 0.5 : value + 0.5);
}

int64_t Hundredths(double points) {
  return Rounded(points * 100);
}

char* PutInteger(char* out, int64_t value) {
  if (value < 0) {
    *out++ = '-';
    value = -value;
  }
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

char* PutHundredths(char* out, int64_t hundredths) {
  if (hundredths < 0) {
    *out++ = '-';
    hundredths = -hundredths;
  }
  out = PutInteger(out, hundredths / 100);
  const int fraction = static_cast<int>(hundredths % 100);
  if (fraction == 0) return out;
  *out++ = '.';
  *out++ = static_cast<char>('0' + fraction / 10);
  if (fraction % 10 != 0) *out++ = static_cast<char>('0' + fraction % 10);
  return out;
}

char* PutText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Room for what a text adds besides its glyphs: font, placement, gap, brackets.
constexpr size_t kRunRoom = 96;

}  // namespace

void PdfPageContent::WriteRules(const PageDisplay& page) {
  std::string& out = rules_;
  out.clear();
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
  Put(out);
}

void PdfPageContent::Reserve(size_t bytes) {
  if (buffer_.size() < size_ + bytes) buffer_.resize(2 * (size_ + bytes));
}

void PdfPageContent::Put(std::string_view bytes) {
  Reserve(bytes.size());
  std::memcpy(buffer_.data() + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void PdfPageContent::EndLine() {
  if (!in_line_) return;
  Put("]TJ\n");
  in_line_ = false;
}

// The glyphs of the text in glyphs_, and their advance in font units.
int64_t PdfPageContent::GlyphsOf(std::string_view text, const PdfFace& face) {
  glyphs_.clear();
  int64_t units = 0;
  for (size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    const char32_t c = byte < 0x80 ? (++pos, byte) : unicode::NextCodePoint(text, pos);
    const FaceGlyph* glyph = face.Cached(c);
    if (glyph == nullptr) glyph = &others_.emplace_back(face.GlyphFor(c));
    glyphs_.push_back(glyph);
    units += glyph->Advance;
  }
  return units;
}

void PdfPageContent::WriteRun(const TextRun& run, float band_top,
                              std::vector<UsedCharacters>& used) {
  std::string_view text = run.Text;
  if (run.HasPageCount) {
    resolved_.clear();
    AppendResolvedText(run, page_count_, resolved_);
    text = resolved_;
  }
  const auto font_of = [this](int index) -> const PdfFontUse& {
    return fonts_[static_cast<size_t>(index) < fonts_.size() ? static_cast<size_t>(index) : 0];
  };
  int font_index = run.Font;
  int64_t units = GlyphsOf(text, *font_of(font_index).Face);
  double width =
      static_cast<double>(units) * font_of(font_index).Face->Scale(font_of(font_index).Size);
  // A caption that does not fit shrinks to the smaller fonts its section allows, then is cut at
  // a word (caption_fit.h); amounts are never cut.
  if (run.Align != TextAlign::Right && width > run.Width + kOverflowSlack) {
    const std::span<const uint8_t> smaller =
        run.Fit == 0 ? std::span<const uint8_t>() : template_.FitChains[run.Fit - 1];
    fitted_ = FitCaptionKeepingEnd(
        text, run.KeptEnd, run.Width + kOverflowSlack, run.Font, smaller,
        [&font_of](int f, char32_t c) {
          const PdfFontUse& use = font_of(f);
          const FaceGlyph* glyph = use.Face->Cached(c);
          const int advance = glyph != nullptr ? glyph->Advance : use.Face->GlyphFor(c).Advance;
          return static_cast<double>(advance) * use.Face->Scale(use.Size);
        });
    if (fitted_.Changed) {
      text = fitted_.Text;
      font_index = fitted_.Font;
      units = GlyphsOf(text, *font_of(font_index).Face);
      width =
          static_cast<double>(units) * font_of(font_index).Face->Scale(font_of(font_index).Size);
    }
  }
  const PdfFontUse& font = font_of(font_index);
  const PdfFace& face = *font.Face;
  const double scale = face.Scale(font.Size);
  double x = template_.MarginLeft + run.Left;
  const double box_right = x + run.Width + kOverflowSlack;
  if (run.Align == TextAlign::Right) {
    x += run.Width - width;
  } else if (run.Align == TextAlign::Center && width < run.Width) {
    x += (run.Width - width) / 2;
  }
  size_t shown = glyphs_.size();
  int64_t shown_units = units;
  if (run.Align != TextAlign::Right && width > run.Width + kOverflowSlack) {
    int64_t sum = 0;
    for (size_t i = 0; i < glyphs_.size(); ++i) {
      if (x + static_cast<double>(sum + glyphs_[i]->Advance) * scale > box_right) {
        shown = i;
        break;
      }
      sum += glyphs_[i]->Advance;
    }
    shown_units = sum;
  }
  if (shown == 0) return;

  // A shrunk text keeps the baseline of its own font, the line's.
  const PdfFontUse& own = font_of(run.Font);
  const int64_t baseline =
      Hundredths(template_.PageHeight - (band_top + run.Top + own.Face->Ascent(own.Size)));
  const bool same_line = in_line_ && font_index == font_ && baseline == line_y_;
  if (!same_line) EndLine();
  Reserve(kRunRoom + 4 * shown);
  char* cursor = buffer_.data() + size_;
  // Thousandths of the font size from the line's beginning to this text.
  const double per_mille = 1000.0 / font.Size;
  if (same_line) {
    const double target = (x - static_cast<double>(line_x_) / 100) * per_mille;
    const int64_t gap = Rounded(target - pen_);
    if (gap != 0) cursor = PutInteger(cursor, -gap);
    pen_ += static_cast<double>(gap);
  } else {
    if (font_index != font_) {
      font_ = font_index;
      cursor = PutText(cursor, "/F");
      cursor = PutInteger(cursor, font.FaceIndex);
      *cursor++ = ' ';
      cursor = PutHundredths(cursor, Hundredths(font.Size));
      cursor = PutText(cursor, " Tf\n");
    }
    const int64_t left = Hundredths(x);
    cursor = PutHundredths(cursor, left - line_x_);
    *cursor++ = ' ';
    cursor = PutHundredths(cursor, baseline - line_y_);
    cursor = PutText(cursor, " Td[");
    // The line's first text begins at its rounded place, the next ones at their exact places.
    line_x_ = left;
    line_y_ = baseline;
    in_line_ = true;
    pen_ = 0;
  }
  // The advances in thousandths of the em, as the font's widths give them.
  pen_ += static_cast<double>(shown_units) * face.Scale(1000.0);

  UsedCharacters& chars = used[static_cast<size_t>(font.FaceIndex)];
  *cursor++ = '(';
  for (size_t i = 0; i < shown; ++i) {
    const FaceGlyph& glyph = *glyphs_[i];
    std::memcpy(cursor, glyph.Code, sizeof glyph.Code);
    cursor += glyph.CodeSize;
    chars.Add(glyph.Shown);
  }
  *cursor++ = ')';
  size_ = static_cast<size_t>(cursor - buffer_.data());
}

void PdfPageContent::Write(const PageDisplay& page, int page_count, std::string& out,
                           std::vector<UsedCharacters>& used) {
  size_ = 0;
  others_.clear();
  WriteRules(page);
  Put("BT\n");
  font_ = -1;
  in_line_ = false;
  line_x_ = 0;
  line_y_ = 0;
  page_count_ = page_count;
  for (const BandDisplay& band : page.Bands()) {
    for (uint32_t i = 0; i < band.RunCount; ++i) {
      WriteRun(page.Run(band.FirstRun + i), band.Top, used);
    }
  }
  EndLine();
  Put("ET\n");
  out.assign(buffer_.data(), size_);
}

}  // namespace nrw::report
