#include "report/pdf/pdf_face.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace nrw::report {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex16(std::string& out, uint32_t value) {
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

void AppendUnicodeHex(std::string& out, char32_t c) {
  if (c >= 0x10000) {
    AppendHex16(out, 0xD800 + ((c - 0x10000) >> 10));
    AppendHex16(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    AppendHex16(out, c);
  }
}

// In thousandths of the em, as a PDF font's metrics are given.
double PerMille(double units, double units_per_em) {
  return units * 1000.0 / units_per_em;
}

constexpr std::string_view kToUnicodeHead =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
constexpr std::string_view kToUnicodeTail =
    "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

FaceGlyph MakeGlyph(GlyphId glyph, int advance, char32_t shown) {
  FaceGlyph made;
  made.Glyph = glyph;
  made.Advance = advance;
  made.Shown = shown;
  for (const auto byte : {static_cast<char>(glyph >> 8), static_cast<char>(glyph & 0xFF)}) {
    if (byte == '\r') {  // a bare carriage return would be read as a line end
      made.Code[made.CodeSize++] = '\\';
      made.Code[made.CodeSize++] = 'r';
      continue;
    }
    if (byte == '(' || byte == ')' || byte == '\\') made.Code[made.CodeSize++] = '\\';
    made.Code[made.CodeSize++] = byte;
  }
  return made;
}

}  // namespace

void UsedCharacters::Merge(const UsedCharacters& other) {
  for (size_t i = 0; i < bits_.size(); ++i) bits_[i] |= other.bits_[i];
  if (other.others_.empty()) return;
  others_.insert(others_.end(), other.others_.begin(), other.others_.end());
  std::sort(others_.begin(), others_.end());
  others_.erase(std::unique(others_.begin(), others_.end()), others_.end());
}

void UsedCharacters::Clear() {
  std::fill(bits_.begin(), bits_.end(), 0);
  others_.clear();
}

std::vector<char32_t> UsedCharacters::List() const {
  std::vector<char32_t> list;
  for (size_t word = 0; word < bits_.size(); ++word) {
    for (uint64_t bits = bits_[word]; bits != 0; bits &= bits - 1) {
      list.push_back(static_cast<char32_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
    }
  }
  std::vector<char32_t> others = others_;
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  list.insert(list.end(), others.begin(), others.end());
  return list;
}

PdfFace::PdfFace(std::unique_ptr<FontProgram> program, uint32_t first_object)
    : program_(std::move(program)), first_object_(first_object) {
  const FontMetrics& metrics = program_->Metrics();
  units_per_em_ = metrics.UnitsPerEm > 0 ? metrics.UnitsPerEm : 1000;
  ascender_ = metrics.Ascender / units_per_em_;
  const GlyphId question = program_->GlyphOf(U'?');
  missing_ = MakeGlyph(question, program_->Advance(question), question != 0 ? U'?' : U'\uFFFD');
  cached_.resize(kCached);
  for (char32_t c = 0; c < kCached; ++c) cached_[c] = Lookup(c);
}

FaceGlyph PdfFace::Lookup(char32_t code_point) const {
  if (code_point < 0x20) code_point = U' ';
  const GlyphId glyph = program_->GlyphOf(code_point);
  if (glyph == 0) return missing_;
  return MakeGlyph(glyph, program_->Advance(glyph), code_point);
}

std::string PdfFace::SubsetName(const std::vector<GlyphId>& glyphs) const {
  // Six capitals from the glyph set: the same glyphs give the same name, run after run.
  uint64_t hash = 1469598103934665603ull;
  for (const GlyphId glyph : glyphs) hash = (hash ^ glyph) * 1099511628211ull;
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag += static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  return tag + "+" + NameChars(program_->Metrics().PostScriptName);
}

void PdfFace::WriteObjects(const UsedCharacters& used, PdfObjectSink& sink) const {
  const FontMetrics& metrics = program_->Metrics();
  // Each glyph shown and the first (lowest) character that showed it.
  std::vector<std::pair<GlyphId, char32_t>> shown;
  for (const char32_t c : used.List()) {
    const FaceGlyph glyph = GlyphFor(c);
    shown.emplace_back(glyph.Glyph, glyph.Shown);
  }
  std::stable_sort(shown.begin(), shown.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  shown.erase(std::unique(shown.begin(), shown.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              shown.end());
  std::vector<GlyphId> glyphs{0};
  for (const auto& [glyph, c] : shown) {
    if (glyph != 0) glyphs.push_back(glyph);
  }
  const FontSubset subset = program_->Subset(glyphs);
  const std::string name = SubsetName(glyphs);

  const uint32_t type0 = first_object_;
  const uint32_t cid_font = first_object_ + 1;
  const uint32_t descriptor = first_object_ + 2;
  const uint32_t font_file = first_object_ + 3;
  const uint32_t to_unicode = first_object_ + 4;
  const uint32_t cid_to_gid = first_object_ + 5;

  sink.WriteObject(type0, fmt::format("<</Type/Font/Subtype/Type0/BaseFont/{}/Encoding/Identity-H"
                                      "/DescendantFonts[{} 0 R]/ToUnicode {} 0 R>>",
                                      name, cid_font, to_unicode));

  std::string widths = "[";
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (i == 0 || glyphs[i] != glyphs[i - 1] + 1) {
      if (i != 0) widths += "]";
      AppendInteger(widths, glyphs[i]);
      widths += "[";
    } else {
      widths += ' ';
    }
    AppendNumber(widths, PerMille(program_->Advance(glyphs[i]), units_per_em_));
  }
  widths += "]]";
  sink.WriteObject(cid_font, fmt::format("<</Type/Font/Subtype/CIDFontType2/BaseFont/{}"
                                         "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)"
                                         "/Supplement 0>>/FontDescriptor {} 0 R/W{}"
                                         "/CIDToGIDMap {} 0 R>>",
                                         name, descriptor, widths, cid_to_gid));

  std::string descriptor_body =
      fmt::format("<</Type/FontDescriptor/FontName/{}/Flags 32/FontBBox[", name);
  for (size_t i = 0; i < 4; ++i) {
    if (i != 0) descriptor_body += ' ';
    AppendNumber(descriptor_body, PerMille(metrics.BoundingBox[i], units_per_em_));
  }
  descriptor_body += "]/ItalicAngle ";
  AppendNumber(descriptor_body, metrics.ItalicAngle);
  descriptor_body += "/Ascent ";
  AppendNumber(descriptor_body, PerMille(metrics.Ascender, units_per_em_));
  descriptor_body += "/Descent ";
  AppendNumber(descriptor_body, PerMille(metrics.Descender, units_per_em_));
  descriptor_body += "/CapHeight ";
  AppendNumber(descriptor_body, PerMille(metrics.CapHeight, units_per_em_));
  descriptor_body += fmt::format("/StemV 80/FontFile2 {} 0 R>>", font_file);
  sink.WriteObject(descriptor, descriptor_body);

  sink.WriteStream(font_file, fmt::format("/Length1 {}", subset.Data.size()), subset.Data);

  std::string cmap(kToUnicodeHead);
  for (size_t first = 0; first < shown.size(); first += 100) {
    const size_t count = std::min<size_t>(100, shown.size() - first);
    cmap += fmt::format("{} beginbfchar\n", count);
    for (size_t i = first; i < first + count; ++i) {
      cmap += '<';
      AppendHex16(cmap, shown[i].first);
      cmap += "> <";
      AppendUnicodeHex(cmap, shown[i].second);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += kToUnicodeTail;
  sink.WriteStream(to_unicode, "", cmap);

  std::string map(2 * (static_cast<size_t>(glyphs.back()) + 1), '\0');
  for (const GlyphId glyph : glyphs) {
    const GlyphId new_glyph = glyph < subset.NewGlyph.size() ? subset.NewGlyph[glyph] : 0;
    map[2 * glyph] = static_cast<char>(new_glyph >> 8);
    map[2 * glyph + 1] = static_cast<char>(new_glyph & 0xFF);
  }
  sink.WriteStream(cid_to_gid, "", map);
}

}  // namespace nrw::report
