// The system's own TrueType reader against HarfBuzz's font program, on every DejaVu font of
// the system: the same metrics, the same glyph for every code point, the same advances; the
// same subsets, numbered alike, whose glyphs HarfBuzz draws as it draws the original's; and a
// PDF of the report's texts through the own reader, valid for qpdf, poppler, Ghostscript and
// pdffonts, from which pdftotext reads the words back.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "nrw/report/atomic_file.h"
#include "nrw/report/pdf/pdf_document.h"
#include "nrw/report/pdf_renderer.h"
#include "report/pdf/font_files.h"
#include "report/pdf/harfbuzz_handles.h"
#include "report/pdf/hb_font_program.h"
#include "report/pdf/pdf_face.h"
#include "report/pdf/truetype_font_program.h"
#include "report_fixture.h"
#include "support/pdf_checks.h"

namespace nrw::report {
namespace {

using test_support::ReadFile;
using test_support::ReportTemplatePath;
using test_support::ScratchDir;

constexpr std::string_view kPortuguese =
    "ÁÀÂÃÉÊÍÓÔÕÚÜÇ áàâãéêíóôõúüç ªº° § € R$ 1.234,56 (-) % / Operação Saídas";

using HbFont = nrw::report::harfbuzz::Font;

// A HarfBuzz font over the bytes, in font units.
HbFont OpenWithHarfBuzz(const std::string& bytes) {
  const nrw::report::harfbuzz::Blob blob(
      hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_DUPLICATE,
                     nullptr, nullptr));
  const nrw::report::harfbuzz::Face face(hb_face_create(blob.get(), 0));
  HbFont font(hb_font_create(face.get()));
  const int upem = static_cast<int>(hb_face_get_upem(face.get()));
  hb_font_set_scale(font.get(), upem, upem);
  return font;
}

// A glyph's outline as HarfBuzz draws it, one command a word.
std::string Outline(hb_font_t* font, hb_codepoint_t glyph) {
  static hb_draw_funcs_t* const funcs = [] {
    hb_draw_funcs_t* made = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(
        made,
        [](hb_draw_funcs_t*, void* out, hb_draw_state_t*, float x, float y, void*) {
          *static_cast<std::string*>(out) += fmt::format("M{},{} ", x, y);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(
        made,
        [](hb_draw_funcs_t*, void* out, hb_draw_state_t*, float x, float y, void*) {
          *static_cast<std::string*>(out) += fmt::format("L{},{} ", x, y);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(
        made,
        [](hb_draw_funcs_t*, void* out, hb_draw_state_t*, float cx, float cy, float x, float y,
           void*) {
          *static_cast<std::string*>(out) += fmt::format("Q{},{},{},{} ", cx, cy, x, y);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(
        made,
        [](hb_draw_funcs_t*, void* out, hb_draw_state_t*, void*) {
          *static_cast<std::string*>(out) += "Z ";
        },
        nullptr, nullptr);
    hb_draw_funcs_make_immutable(made);
    return made;
  }();
  std::string path;
  hb_font_get_glyph_shape(font, glyph, funcs, &path);
  return path;
}

std::vector<std::filesystem::path> DejaVuFonts() {
  std::vector<std::filesystem::path> fonts;
  const std::filesystem::path folder = FindFontFile("DejaVu Sans", false).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".ttf") fonts.push_back(entry.path());
  }
  std::sort(fonts.begin(), fonts.end());
  return fonts;
}

std::u32string Utf32(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<uint8_t>(utf8[i]);
    const int extra = byte < 0x80 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    out += c;
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Every text of the report's template (captions, labels, titles), and Portuguese letters.
std::vector<std::string> ReportTexts() {
  std::vector<std::string> texts{std::string(kPortuguese)};
  const std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& value) {
    if (value.is_string()) {
      const std::string text = value.get<std::string>();
      if (text.find_first_not_of(' ') != std::string::npos) texts.push_back(text);
    } else if (value.is_structured()) {
      for (const nlohmann::json& item : value) walk(item);
    }
  };
  walk(nlohmann::json::parse(ReadFile(ReportTemplatePath())));
  return texts;
}

class FontProgramComparison : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(FontProgramComparison, TheOwnReaderReadsWhatHarfBuzzReads) {
  const auto own = LoadTrueTypeFontProgram(GetParam());
  const auto harfbuzz = LoadHarfBuzzFontProgram(GetParam());
  const FontMetrics& a = own->Metrics();
  const FontMetrics& b = harfbuzz->Metrics();
  EXPECT_EQ(a.UnitsPerEm, b.UnitsPerEm);
  EXPECT_EQ(a.Ascender, b.Ascender);
  EXPECT_EQ(a.Descender, b.Descender);
  EXPECT_EQ(a.CapHeight, b.CapHeight);
  EXPECT_EQ(a.ItalicAngle, b.ItalicAngle);
  EXPECT_EQ(a.BoundingBox, b.BoundingBox);
  EXPECT_EQ(a.PostScriptName, b.PostScriptName);
  ASSERT_EQ(a.GlyphCount, b.GlyphCount);
  int differences = 0;
  for (char32_t c = 0; c <= 0x10FFFF && differences < 10; ++c) {
    if (own->GlyphOf(c) != harfbuzz->GlyphOf(c)) {
      ++differences;
      ADD_FAILURE() << fmt::format("U+{:04X}: {} against {}", static_cast<uint32_t>(c),
                                   own->GlyphOf(c), harfbuzz->GlyphOf(c));
    }
  }
  for (uint32_t glyph = 0; glyph <= a.GlyphCount; ++glyph) {
    ASSERT_EQ(own->Advance(static_cast<GlyphId>(glyph)),
              harfbuzz->Advance(static_cast<GlyphId>(glyph)))
        << "glyph " << glyph;
  }
}

// The two subsets keep and number the same glyphs; HarfBuzz reads the own one with the
// original's advances and draws each of its glyphs, composites through their renumbered
// components, as the original's.
TEST_P(FontProgramComparison, TheOwnSubsetKeepsWhatHarfBuzzKeepsAndDrawsTheSame) {
  const auto own = LoadTrueTypeFontProgram(GetParam());
  const auto harfbuzz = LoadHarfBuzzFontProgram(GetParam());
  std::set<GlyphId> asked;
  for (const std::string& text : ReportTexts()) {
    for (const char32_t c : Utf32(text)) asked.insert(own->GlyphOf(c));
  }
  const std::vector<GlyphId> glyphs(asked.begin(), asked.end());
  const FontSubset mine = own->Subset(glyphs);
  const FontSubset theirs = harfbuzz->Subset(glyphs);
  EXPECT_EQ(mine.NewGlyph, theirs.NewGlyph);
  const HbFont original = OpenWithHarfBuzz(ReadFile(GetParam()));
  const HbFont subset = OpenWithHarfBuzz(mine.Data);
  const size_t kept = static_cast<size_t>(
      std::count_if(mine.NewGlyph.begin(), mine.NewGlyph.end(), [](GlyphId g) { return g != 0; }));
  EXPECT_EQ(hb_face_get_glyph_count(hb_font_get_face(subset.get())), kept + 1);
  int drawn = 0;
  for (size_t old_glyph = 0; old_glyph < mine.NewGlyph.size(); ++old_glyph) {
    const GlyphId new_glyph = mine.NewGlyph[old_glyph];
    if (new_glyph == 0 && old_glyph != 0) continue;
    EXPECT_EQ(hb_font_get_glyph_h_advance(subset.get(), new_glyph),
              own->Advance(static_cast<GlyphId>(old_glyph)))
        << old_glyph;
    const std::string outline = Outline(original.get(), static_cast<hb_codepoint_t>(old_glyph));
    EXPECT_EQ(Outline(subset.get(), new_glyph), outline) << "glyph " << old_glyph;
    if (!outline.empty()) ++drawn;
  }
  EXPECT_GT(drawn, 40);
  EXPECT_LE(mine.Data.size(), theirs.Data.size() + theirs.Data.size() / 10)
      << "no larger than HarfBuzz's subset, near enough";
}

INSTANTIATE_TEST_SUITE_P(DejaVu, FontProgramComparison, ::testing::ValuesIn(DejaVuFonts()),
                         [](const auto& info) {
                           std::string name = info.param.stem().string();
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A page of the report's texts in both faces, the fonts embedded as the own reader subsets
// them.
TEST(OwnFontProgramPdf, IsValidForEveryToolAndGivesTheTextsBack) {
  const ScratchDir dir;
  const std::filesystem::path pdf = dir / "fontes.pdf";
  constexpr uint32_t kCatalog = 1, kPages = 2, kPage = 3, kContent = 4, kInfo = 5, kFaces = 6;
  const PdfFace regular(LoadTrueTypeFontProgram(FindFontFile("DejaVu Sans", false)), kFaces);
  const PdfFace bold(LoadTrueTypeFontProgram(FindFontFile("DejaVu Sans", true)),
                     kFaces + PdfFace::kObjectCount);
  UsedCharacters used[2];
  std::string content = "BT\n";
  std::vector<std::string> expected;
  double top = 820;
  int line = 0;
  for (const std::string& text : ReportTexts()) {
    const int face = line++ % 2;
    content += fmt::format("/F{} 8 Tf 1 0 0 1 20 {:.0f} Tm <", face, top);
    for (const char32_t c : Utf32(text)) {
      const FaceGlyph glyph = (face == 0 ? regular : bold).GlyphFor(c);
      used[face].Add(c);
      content += fmt::format("{:04X}", glyph.Glyph);
    }
    content += "> Tj\n";
    for (const std::string& word : nrw::test_support::Words(text)) expected.push_back(word);
    top -= 10;
    if (top < 20) break;
  }
  content += "ET\n";
  {
    AtomicFile out(pdf);
    AtomicFilePdfOutput bytes(out);
    PdfDocumentWriter document(bytes, 6);
    document.SetFirstFreeNumber(kFaces + 2 * PdfFace::kObjectCount);
    document.WriteHeader();
    document.WriteObject(kCatalog, fmt::format("<</Type/Catalog/Pages {} 0 R>>", kPages));
    document.WriteObject(kPages, fmt::format("<</Type/Pages/Kids[{} 0 R]/Count 1>>", kPage));
    document.WriteObject(
        kPage, fmt::format("<</Type/Page/Parent {} 0 R/MediaBox[0 0 595 842]/Resources<</Font"
                           "<</F0 {} 0 R/F1 {} 0 R>>>>/Contents {} 0 R>>",
                           kPages, regular.FontObject(), bold.FontObject(), kContent));
    document.WriteStream(kContent, "", content);
    document.WriteObject(kInfo, "<</Producer(nrw)>>");
    regular.WriteObjects(used[0], document);
    bold.WriteObjects(used[1], document);
    document.Finish(kCatalog, kInfo);
    out.Commit();
  }
  EXPECT_EQ(nrw::test_support::PdfProblems(pdf), "");
  const std::string fonts = nrw::test_support::RunCommand("pdffonts '" + pdf.string() + "'");
  EXPECT_NE(fonts.find("+DejaVuSans "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("+DejaVuSans-Bold "), std::string::npos) << fonts;
  std::vector<std::string> read = nrw::test_support::PdfWords(pdf);
  std::sort(read.begin(), read.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(read, expected);
}

}  // namespace
}  // namespace nrw::report
