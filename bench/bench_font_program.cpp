// The two font programs of the PDF writer on DejaVu Sans, what a document costs in each: reading
// the face (the writer then caches the glyphs and advances of the common characters, so pages
// never call the program), looking up those characters, and the subset of the report's
// characters written at the end. The writer's pages per second with either program come from
// bench_report of a build configured with -DNRW_PDF_FONTS=TrueType against one with HarfBuzz.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "report/pdf/font_files.h"
#include "report/pdf/hb_font_program.h"
#include "report/pdf/truetype_font_program.h"

namespace {

using nrw::report::FontProgram;
using nrw::report::GlyphId;
using Loader = std::unique_ptr<FontProgram> (*)(const std::filesystem::path&);

const std::filesystem::path& Regular() {
  static const std::filesystem::path file = nrw::report::FindFontFile("DejaVu Sans", false);
  return file;
}

// The characters of a typical report page: Latin-1, digits and punctuation.
std::vector<GlyphId> ReportGlyphs(const FontProgram& program) {
  std::vector<GlyphId> glyphs;
  for (char32_t c = 0x20; c < 0x100; ++c) {
    if (const GlyphId glyph = program.GlyphOf(c); glyph != 0) glyphs.push_back(glyph);
  }
  return glyphs;
}

void BM_LoadFace(benchmark::State& state, Loader load) {
  for (auto _ : state) benchmark::DoNotOptimize(load(Regular()));
}

// What the writer's face caches when it opens: every character below U+2100.
void BM_CacheCommonCharacters(benchmark::State& state, Loader load) {
  const auto program = load(Regular());
  for (auto _ : state) {
    int sum = 0;
    for (char32_t c = 0; c < 0x2100; ++c) sum += program->Advance(program->GlyphOf(c));
    benchmark::DoNotOptimize(sum);
  }
}

void BM_Subset(benchmark::State& state, Loader load) {
  const auto program = load(Regular());
  const std::vector<GlyphId> glyphs = ReportGlyphs(*program);
  size_t bytes = 0;
  for (auto _ : state) bytes = program->Subset(glyphs).Data.size();
  state.counters["glyphs"] = static_cast<double>(glyphs.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(BM_LoadFace, harfbuzz, nrw::report::LoadHarfBuzzFontProgram)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadFace, truetype, nrw::report::LoadTrueTypeFontProgram)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CacheCommonCharacters, harfbuzz, nrw::report::LoadHarfBuzzFontProgram)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CacheCommonCharacters, truetype, nrw::report::LoadTrueTypeFontProgram)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Subset, harfbuzz, nrw::report::LoadHarfBuzzFontProgram)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Subset, truetype, nrw::report::LoadTrueTypeFontProgram)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
