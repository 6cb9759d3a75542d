// The system's own TrueType reader on DejaVu Sans, the report's font: what it reads, the
// subsets it writes, read back table by table, and damaged files, each refused with an
// exception naming the file and what is wrong. Runs on every platform (under Wine too); the
// comparison with HarfBuzz is in font_program_comparison_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/file_path.h"
#include "report/pdf/font_files.h"
#include "report/pdf/sfnt_file.h"
#include "report/pdf/truetype_font_program.h"
#include "report/pdf/truetype_glyphs.h"
#include "support/scratch_dir.h"
#include "support/test_files.h"

namespace nrw::report {
namespace {

using nrw::test_support::ReadFile;
using nrw::test_support::ScratchDir;

constexpr char32_t kPortuguese[] = U"ÁÀÂÃÉÊÍÓÔÕÚÜÇáàâãéêíóôõúüçªº°§€";

uint32_t Get(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = 0; i < size; ++i) value = (value << 8) | static_cast<uint8_t>(bytes.at(at + i));
  return value;
}
void Put(std::string& bytes, size_t at, int size, uint32_t value) {
  for (int i = size - 1; i >= 0; --i, value >>= 8) bytes.at(at + i) = static_cast<char>(value);
}

// Where a table's directory entry is, and the table.
struct TableAt {
  size_t Entry;
  size_t Offset;
  size_t Length;
};
TableAt Table(const std::string& font, std::string_view tag) {
  for (size_t i = 0; i < Get(font, 4, 2); ++i) {
    const size_t entry = 12 + 16 * i;
    if (font.compare(entry, 4, tag) == 0) {
      return {entry, Get(font, entry + 8, 4), Get(font, entry + 12, 4)};
    }
  }
  throw std::logic_error("no table " + std::string(tag));
}

FontTag TagOf(std::string_view name) {
  return static_cast<FontTag>(Get(std::string(name), 0, 4));
}

// Where a glyph's outline starts in the file (DejaVu has 32-bit 'loca' offsets).
size_t GlyphAt(const std::string& font, uint32_t glyph) {
  return Table(font, "glyf").Offset + Get(font, Table(font, "loca").Offset + 4 * glyph, 4);
}

// The cmap subtable of a platform and encoding: where its encoding record and its data are.
std::pair<size_t, size_t> Subtable(const std::string& font, uint32_t platform, uint32_t encoding) {
  const size_t cmap = Table(font, "cmap").Offset;
  for (size_t i = 0; i < Get(font, cmap + 2, 2); ++i) {
    const size_t record = cmap + 4 + 8 * i;
    if (Get(font, record, 2) == platform && Get(font, record + 2, 2) == encoding) {
      return {record, cmap + Get(font, record + 4, 4)};
    }
  }
  throw std::logic_error("no such cmap subtable");
}

// Checks a font file's table checksums and its whole-file checksum, as font validators do.
std::string ChecksumProblems(const std::string& font) {
  const auto sum = [&](size_t at, size_t length) {
    uint32_t total = 0;
    for (size_t i = 0; i < length; i += 4) {
      uint32_t word = 0;
      for (size_t j = 0; j < 4; ++j)
        word = (word << 8) | (i + j < length ? Get(font, at + i + j, 1) : 0);
      total += word;
    }
    return total;
  };
  std::string problems;
  for (size_t i = 0; i < Get(font, 4, 2); ++i) {
    const size_t entry = 12 + 16 * i;
    std::string table = font.substr(Get(font, entry + 8, 4), Get(font, entry + 12, 4));
    uint32_t expected = sum(Get(font, entry + 8, 4), table.size());
    if (font.compare(entry, 4, "head") == 0) expected -= Get(font, Get(font, entry + 8, 4) + 8, 4);
    if (expected != Get(font, entry + 4, 4)) problems += font.substr(entry, 4) + " ";
  }
  if (sum(0, font.size()) != 0xB1B0AFBA) problems += "file";
  return problems;
}

class TrueTypeFontProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    regular_file_ = new std::filesystem::path(FindFontFile("DejaVu Sans", false));
    bold_file_ = new std::filesystem::path(FindFontFile("DejaVu Sans", true));
    regular_ = LoadTrueTypeFontProgram(*regular_file_).release();
    pristine_ = new std::string(ReadFile(*regular_file_));
  }
  static void TearDownTestSuite() {
    delete regular_;
    delete regular_file_;
    delete bold_file_;
    delete pristine_;
  }

  static std::vector<GlyphId> GlyphsOf(std::u32string_view text) {
    std::vector<GlyphId> glyphs;
    for (const char32_t c : text) glyphs.push_back(regular_->GlyphOf(c));
    return glyphs;
  }

  ScratchDir dir_;
  static std::filesystem::path* regular_file_;
  static std::filesystem::path* bold_file_;
  static FontProgram* regular_;
  static std::string* pristine_;
};
std::filesystem::path* TrueTypeFontProgramTest::regular_file_ = nullptr;
std::filesystem::path* TrueTypeFontProgramTest::bold_file_ = nullptr;
FontProgram* TrueTypeFontProgramTest::regular_ = nullptr;
std::string* TrueTypeFontProgramTest::pristine_ = nullptr;

TEST_F(TrueTypeFontProgramTest, ReadsTheMetricsAndTheNameOfBothFaces) {
  const FontMetrics& regular = regular_->Metrics();
  EXPECT_EQ(regular.UnitsPerEm, 2048);
  EXPECT_EQ(regular.Ascender, 1901);
  EXPECT_EQ(regular.Descender, -483);
  EXPECT_EQ(regular.CapHeight, 1901) << "no cap height before OS/2 version 2: the ascender";
  EXPECT_EQ(regular.ItalicAngle, 0);
  EXPECT_EQ(regular.PostScriptName, "DejaVuSans");
  EXPECT_EQ(regular.GlyphCount, Get(*pristine_, Table(*pristine_, "maxp").Offset + 4, 2));
  const size_t head = Table(*pristine_, "head").Offset;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(regular.BoundingBox[i], static_cast<int16_t>(Get(*pristine_, head + 36 + 2 * i, 2)));
  }
  const auto bold = LoadTrueTypeFontProgram(*bold_file_);
  EXPECT_EQ(bold->Metrics().PostScriptName, "DejaVuSans-Bold");
  EXPECT_GT(bold->Advance(bold->GlyphOf(U'M')), regular_->Advance(regular_->GlyphOf(U'M')));
}

TEST_F(TrueTypeFontProgramTest, FindsAGlyphForEveryPortugueseLetterAndNoneForCjk) {
  std::set<GlyphId> seen;
  for (const char32_t c : std::u32string_view(kPortuguese)) {
    const GlyphId glyph = regular_->GlyphOf(c);
    EXPECT_NE(glyph, 0) << static_cast<uint32_t>(c);
    EXPECT_GT(regular_->Advance(glyph), 0) << static_cast<uint32_t>(c);
    seen.insert(glyph);
  }
  EXPECT_EQ(seen.size(), std::u32string_view(kPortuguese).size());
  EXPECT_EQ(regular_->GlyphOf(U'A') + 1, regular_->GlyphOf(U'B'));
  EXPECT_EQ(regular_->Advance(regular_->GlyphOf(U' ')), 651);
  EXPECT_EQ(regular_->GlyphOf(U'\u4E2D'), 0);
  EXPECT_EQ(regular_->GlyphOf(0x10FFFF), 0);
  EXPECT_EQ(regular_->GlyphOf(0x110000), 0);
  EXPECT_EQ(regular_->Advance(regular_->Metrics().GlyphCount), 0);
}

// Read back with the reader's own parts: the tables a CIDFontType2 font file needs, valid
// checksums, glyphs numbered compactly in their original order, the original advances, and
// composites pointing at their components' new numbers.
TEST_F(TrueTypeFontProgramTest, ASubsetHoldsTheGlyphsAskedForAndTheirComponentsOnly) {
  const std::vector<GlyphId> asked = GlyphsOf(U"Ação Éé 1,00");
  const FontSubset subset = regular_->Subset(asked);
  ASSERT_EQ(subset.NewGlyph.size(), regular_->Metrics().GlyphCount);
  EXPECT_EQ(ChecksumProblems(subset.Data), "");

  const SfntFile file(subset.Data);
  std::vector<std::string> tags;
  for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf"}) {
    EXPECT_TRUE(file.Table(TagOf(tag))) << tag;
  }
  EXPECT_EQ(Get(subset.Data, 4, 2), 6u) << "only the tables the PDF needs";

  const SfntFile original(*pristine_);
  const GlyphOutlines original_outlines(original.RequiredTable(MakeFontTag("loca")),
                                        original.RequiredTable(MakeFontTag("glyf")), true,
                                        regular_->Metrics().GlyphCount);
  std::vector<GlyphId> with_zero = asked;
  with_zero.push_back(0);
  const std::vector<GlyphId> kept = original_outlines.WithComponents(with_zero);
  EXPECT_GT(kept.size(), std::set<GlyphId>(with_zero.begin(), with_zero.end()).size())
      << "accented capitals are composites";
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(subset.NewGlyph[kept[i]], i);
  const size_t renumbered = static_cast<size_t>(std::count_if(
      subset.NewGlyph.begin(), subset.NewGlyph.end(), [](GlyphId g) { return g != 0; }));
  EXPECT_EQ(renumbered + 1, kept.size()) << "nothing else kept";

  const FontData maxp = file.RequiredTable(MakeFontTag("maxp"));
  const FontData hhea = file.RequiredTable(MakeFontTag("hhea"));
  const FontData hmtx = file.RequiredTable(MakeFontTag("hmtx"));
  const FontData head = file.RequiredTable(MakeFontTag("head"));
  ASSERT_EQ(maxp.U16(4), kept.size());
  ASSERT_EQ(hhea.U16(34), kept.size());
  EXPECT_EQ(head.S16(50), 0) << "a small subset takes 16-bit offsets";
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(hmtx.U16(4 * i), regular_->Advance(kept[i])) << kept[i];
  }
  const GlyphOutlines outlines(file.RequiredTable(MakeFontTag("loca")),
                               file.RequiredTable(MakeFontTag("glyf")), false,
                               static_cast<uint32_t>(kept.size()));
  const GlyphId capital = regular_->GlyphOf(U'É');
  std::vector<GlyphId> components = original_outlines.WithComponents({capital});
  for (GlyphId& glyph : components) glyph = subset.NewGlyph[glyph];
  EXPECT_EQ(outlines.WithComponents({subset.NewGlyph[capital]}), components);
}

TEST_F(TrueTypeFontProgramTest, ASubsetOfEveryGlyphTakes32BitOffsetsAndKeepsThemAll) {
  std::vector<GlyphId> all(regular_->Metrics().GlyphCount);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<GlyphId>(i);
  const FontSubset subset = regular_->Subset(all);
  EXPECT_EQ(ChecksumProblems(subset.Data), "");
  const SfntFile file(subset.Data);
  EXPECT_EQ(file.RequiredTable(MakeFontTag("head")).S16(50), 1);
  const GlyphOutlines outlines(file.RequiredTable(MakeFontTag("loca")),
                               file.RequiredTable(MakeFontTag("glyf")), true,
                               regular_->Metrics().GlyphCount);
  EXPECT_EQ(outlines.WithComponents(all), all);
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(subset.NewGlyph[i], i);
  EXPECT_LT(subset.Data.size(), pristine_->size()) << "no hinting, no layout tables";
}

// A damaged copy of DejaVu Sans, the fault it has, and what the message says about it.
struct Damage {
  const char* Name;
  std::function<void(std::string& font, const FontProgram& pristine)> Apply;
  const char* Says;
  bool WhenSubsetting = false;  // found by Subset (of every glyph), not when the file is read
};

void ComposeOf(std::string& font, uint32_t glyph, uint32_t component) {
  const size_t at = GlyphAt(font, glyph);
  ASSERT_LT(static_cast<int16_t>(Get(font, at, 2)), 0) << "glyph " << glyph << " is a composite";
  Put(font, at + 12, 2, component);  // the first component's glyph id
}

const std::vector<Damage>& Damages() {
  static const std::vector<Damage> damages = {
      {"empty", [](std::string& font, const FontProgram&) { font.clear(); },
       "arquivo curto demais para uma fonte TrueType"},
      {"not_a_font", [](std::string& font, const FontProgram&) { font = "texto qualquer\n"; },
       "não é uma fonte TrueType"},
      {"postscript_outlines",
       [](std::string& font, const FontProgram&) { font.replace(0, 4, "OTTO"); },
       "contornos PostScript (CFF)"},
      {"collection", [](std::string& font, const FontProgram&) { font.replace(0, 4, "ttcf"); },
       "coleção de fontes (.ttc)"},
      {"truncated_in_the_directory",
       [](std::string& font, const FontProgram&) { font.resize(100); },
       "o diretório de 20 tabelas passa do fim do arquivo"},
      {"truncated_in_half",
       [](std::string& font, const FontProgram&) { font.resize(font.size() / 2); },
       "a tabela 'glyf' (557508 bytes na posição 56648) passa do fim do arquivo"},
      {"table_offset_past_the_end",
       [](std::string& font, const FontProgram&) {
         Put(font, Table(font, "loca").Entry + 8, 4, 0xFFFFFF00);
       },
       "a tabela 'loca' (25016 bytes na posição 4294967040) passa do fim do arquivo"},
      {"no_cmap",
       [](std::string& font, const FontProgram&) {
         font.replace(Table(font, "cmap").Entry, 4, "cmaq");
       },
       "falta a tabela 'cmap'"},
      {"head_without_magic",
       [](std::string& font, const FontProgram&) {
         Put(font, Table(font, "head").Offset + 12, 4, 0);
       },
       "tabela 'head': não é válida"},
      {"no_glyphs",
       [](std::string& font, const FontProgram&) {
         Put(font, Table(font, "maxp").Offset + 4, 2, 0);
       },
       "tabela 'maxp': a fonte não tem glifos"},
      {"no_horizontal_metrics",
       [](std::string& font, const FontProgram&) {
         Put(font, Table(font, "hhea").Offset + 34, 2, 0);
       },
       "tabela 'hmtx': 'hhea' não indica nenhuma métrica horizontal"},
      {"hmtx_too_short",
       [](std::string& font, const FontProgram&) {
         Put(font, Table(font, "hmtx").Entry + 12, 4, 1000);
       },
       "tabela 'hmtx': curta demais para 6253 glifos"},
      {"cmap_subtable_past_the_end",
       [](std::string& font, const FontProgram&) {
         Put(font, Subtable(font, 3, 10).first + 4, 4, 0x7FFFFFF0);
       },
       "tabela 'cmap': a subtabela 3/10 aponta para a posição 2147483632, além do fim (7056 "
       "bytes)"},
      {"cmap_groups_past_the_end",
       [](std::string& font, const FontProgram&) {
         Put(font, Subtable(font, 3, 10).second + 12, 4, 0x10000000);
       },
       "tabela 'cmap', subtabela 3/10: os 268435456 grupos passam do fim"},
      {"cmap_segment_array_past_the_end",
       [](std::string& font, const FontProgram&) {
         // Only the 16-bit subtables left, one segment's glyph array far past the table.
         for (const auto& [platform, encoding] : {std::pair{3u, 10u}, {0u, 4u}}) {
           Put(font, Subtable(font, platform, encoding).first, 2, 9);
         }
         const size_t format4 = Subtable(font, 3, 1).second;
         const size_t segments = Get(font, format4 + 6, 2) / 2;
         Put(font, format4 + 16 + 6 * segments + 2 * 3, 2, 0xFFF0);
       },
       "estão além do fim"},
      {"no_unicode_cmap",
       [](std::string& font, const FontProgram&) {
         const size_t cmap = Table(font, "cmap").Offset;
         for (size_t i = 0; i < Get(font, cmap + 2, 2); ++i) Put(font, cmap + 4 + 8 * i, 2, 7);
       },
       "tabela 'cmap': nenhum mapa de caracteres Unicode nos formatos 4 ou 12"},
      {"loca_past_glyf",
       [](std::string& font, const FontProgram&) {
         Put(font, Table(font, "loca").Offset + 4 * 10, 4, 0x00FFFFFF);
       },
       "tabela 'loca': o glifo 10 começa na posição 16777215, além do fim da tabela 'glyf'"},
      {"loca_backwards",
       [](std::string& font, const FontProgram&) {
         const size_t loca = Table(font, "loca").Offset;
         Put(font, loca + 4 * 40, 4, Get(font, loca + 4 * 39, 4) - 4);
       },
       "tabela 'loca': o glifo 39 termina antes de começar"},
      {"composite_containing_itself",
       [](std::string& font, const FontProgram& pristine) {
         const GlyphId glyph = pristine.GlyphOf(U'Á');
         ComposeOf(font, glyph, glyph);
       },
       "contém a si mesmo", true},
      {"composites_containing_each_other",
       [](std::string& font, const FontProgram& pristine) {
         ComposeOf(font, pristine.GlyphOf(U'Á'), pristine.GlyphOf(U'É'));
         ComposeOf(font, pristine.GlyphOf(U'É'), pristine.GlyphOf(U'Á'));
       },
       "contém a si mesmo", true},
      {"component_past_the_last_glyph",
       [](std::string& font, const FontProgram& pristine) {
         ComposeOf(font, pristine.GlyphOf(U'Á'), 60000);
       },
       "o componente 60000 não existe na fonte (6253 glifos)", true},
      {"instructions_past_the_glyph",
       [](std::string& font, const FontProgram& pristine) {
         const size_t at = GlyphAt(font, pristine.GlyphOf(U'A'));
         const size_t contours = Get(font, at, 2);
         Put(font, at + 10 + 2 * contours, 2, 0xFFFF);
       },
       "instruções além do fim", true},
  };
  return damages;
}

class DamagedFont : public TrueTypeFontProgramTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFont, IsRefusedWithAMessageNamingTheFileAndTheFault) {
  std::string font = *pristine_;
  GetParam().Apply(font, *regular_);
  const std::filesystem::path file = dir_ / "Danificada.ttf";
  std::ofstream(file, std::ios::binary) << font;
  const std::string prefix = "Fonte '" + PathToUtf8(file) + "': ";
  std::string message;
  try {
    const auto program = LoadTrueTypeFontProgram(file);
    ASSERT_TRUE(GetParam().WhenSubsetting) << "read without complaint";
    std::vector<GlyphId> all(program->Metrics().GlyphCount);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<GlyphId>(i);
    program->Subset(all);
    FAIL() << "subset without complaint";
  } catch (const Exception& error) {
    message = error.Message();
  }
  EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
  EXPECT_NE(message.find(GetParam().Says), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Faults, DamagedFont, ::testing::ValuesIn(Damages()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TrueTypeFontProgramTest, AMissingFileIsNamed) {
  try {
    LoadTrueTypeFontProgram(dir_ / "Nenhuma.ttf");
    FAIL() << "accepted";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(),
              "Fonte '" + PathToUtf8(dir_ / "Nenhuma.ttf") + "': não foi possível ler o arquivo");
  }
}

// Random bytes written over the structures a reader follows (directory, head, hhea, maxp,
// hmtx, cmap, loca, the first outlines): the font reads and subsets, or is refused, never
// anything else.
TEST_F(TrueTypeFontProgramTest, RandomDamageIsReadOrRefusedNeverMore) {
  std::vector<std::pair<size_t, size_t>> regions = {{0, 12 + 16 * 20}};
  for (const char* tag : {"head", "hhea", "maxp", "hmtx", "cmap", "loca"}) {
    const TableAt table = Table(*pristine_, tag);
    regions.emplace_back(table.Offset, table.Length);
  }
  regions.emplace_back(Table(*pristine_, "glyf").Offset, 20000);
  const std::vector<GlyphId> glyphs = GlyphsOf(U"Ação ÁÉ ?");
  std::mt19937 random(20260315);
  const std::filesystem::path file = dir_ / "Aleatoria.ttf";
  int refused = 0;
  for (int round = 0; round < 60; ++round) {
    std::string font = *pristine_;
    for (int i = 0; i < 6; ++i) {
      const auto& [offset, length] = regions[random() % regions.size()];
      font[offset + random() % length] = static_cast<char>(random());
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << font;
    try {
      const auto program = LoadTrueTypeFontProgram(file);
      for (char32_t c = 0; c < 0x300; ++c) program->Advance(program->GlyphOf(c));
      program->Subset(glyphs);
    } catch (const Exception& error) {
      ++refused;
      EXPECT_EQ(error.Message().rfind("Fonte '", 0), 0u) << error.Message();
    }
  }
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace nrw::report
