// LoadHarfBuzzFontProgram: hb-ot reads the metrics and the character map, hb-subset
// writes the subsets. Advances of every glyph are read once at load, so Advance is a lookup.
#include <fmt/format.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <memory>

#include "nrw/rtl/exceptions.h"
#include "report/pdf/harfbuzz_handles.h"
#include "report/pdf/hb_font_program.h"

namespace nrw::report {
namespace {

using harfbuzz::Blob;
using harfbuzz::Face;
using harfbuzz::Font;

int BigEndian16(const char* data) {
  return static_cast<int16_t>((static_cast<uint8_t>(data[0]) << 8) | static_cast<uint8_t>(data[1]));
}

// A PDF embeds the outlines and the metrics; what shapes or names glyphs is left out.
// (MATH too: kept, it would keep every glyph of the formula variants it names.)
constexpr std::array<hb_tag_t, 9> kDroppedTables = {
    HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
    HB_TAG('k', 'e', 'r', 'n'), HB_TAG('n', 'a', 'm', 'e'), HB_TAG('h', 'd', 'm', 'x'),
    HB_TAG('V', 'D', 'M', 'X'), HB_TAG('L', 'T', 'S', 'H'), HB_TAG('M', 'A', 'T', 'H')};

class HbFontProgram final : public FontProgram {
 public:
  explicit HbFontProgram(const std::filesystem::path& file) : file_(file) {
    Blob blob(hb_blob_create_from_file_or_fail(file.c_str()));
    if (!blob) Fail("não foi possível ler o arquivo");
    face_.reset(hb_face_create(blob.get(), 0));
    metrics_.GlyphCount =
        static_cast<GlyphId>(std::min(hb_face_get_glyph_count(face_.get()), 65535u));
    if (metrics_.GlyphCount == 0) Fail("não é uma fonte TrueType");
    hb_face_make_immutable(face_.get());
    font_.reset(hb_font_create(face_.get()));
    metrics_.UnitsPerEm = static_cast<int>(hb_face_get_upem(face_.get()));
    hb_font_set_scale(font_.get(), metrics_.UnitsPerEm, metrics_.UnitsPerEm);
    hb_font_make_immutable(font_.get());
    ReadMetrics();
    advances_.resize(metrics_.GlyphCount);
    for (GlyphId glyph = 0; glyph < metrics_.GlyphCount; ++glyph) {
      advances_[glyph] = hb_font_get_glyph_h_advance(font_.get(), glyph);
    }
  }

  const FontMetrics& Metrics() const override { return metrics_; }

  GlyphId GlyphOf(char32_t code_point) const override {
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(font_.get(), code_point, &glyph) || glyph > 0xFFFF) return 0;
    return static_cast<GlyphId>(glyph);
  }

  int Advance(GlyphId glyph) const override {
    return glyph < advances_.size() ? advances_[glyph] : 0;
  }

  FontSubset Subset(const std::vector<GlyphId>& glyphs) const override {
    const harfbuzz::SubsetInput input(hb_subset_input_create_or_fail());
    if (!input) Fail("sem memória para o subconjunto");
    hb_set_t* glyph_set = hb_subset_input_glyph_set(input.get());
    for (const GlyphId glyph : glyphs) hb_set_add(glyph_set, glyph);
    hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const hb_tag_t tag : kDroppedTables) hb_set_add(dropped, tag);
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NO_HINTING);
    const harfbuzz::SubsetPlan plan(hb_subset_plan_create_or_fail(face_.get(), input.get()));
    if (!plan) Fail("não foi possível fazer o subconjunto dos glifos");
    const Face subset(hb_subset_plan_execute_or_fail(plan.get()));
    if (!subset) Fail("não foi possível fazer o subconjunto dos glifos");
    FontSubset result;
    result.NewGlyph.assign(metrics_.GlyphCount, 0);
    // The subset's glyphs are numbered from 0 without gaps.
    const hb_map_t* new_to_old = hb_subset_plan_new_to_old_glyph_mapping(plan.get());
    const unsigned count = hb_map_get_population(new_to_old);
    for (hb_codepoint_t new_glyph = 0; new_glyph < count; ++new_glyph) {
      const hb_codepoint_t old_glyph = hb_map_get(new_to_old, new_glyph);
      if (old_glyph < result.NewGlyph.size()) {
        result.NewGlyph[old_glyph] = static_cast<GlyphId>(new_glyph);
      }
    }
    const Blob data(hb_face_reference_blob(subset.get()));
    unsigned length = 0;
    const char* bytes = hb_blob_get_data(data.get(), &length);
    if (bytes == nullptr || length == 0) Fail("não foi possível fazer o subconjunto dos glifos");
    result.Data.assign(bytes, length);
    return result;
  }

 private:
  [[noreturn]] void Fail(std::string_view why) const {
    throw Exception(fmt::format("Fonte '{}': {}", file_.string(), why));
  }

  void ReadMetrics() {
    hb_font_extents_t extents{};
    hb_font_get_h_extents(font_.get(), &extents);
    metrics_.Ascender = extents.ascender;
    metrics_.Descender = extents.descender;
    hb_position_t cap_height = 0;
    if (!hb_ot_metrics_get_position(font_.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &cap_height)) {
      cap_height = metrics_.Ascender;
    }
    metrics_.CapHeight = cap_height;
    metrics_.ItalicAngle = hb_style_get_value(font_.get(), HB_STYLE_TAG_SLANT_ANGLE);
    const Blob head(hb_face_reference_table(face_.get(), HB_TAG('h', 'e', 'a', 'd')));
    unsigned length = 0;
    const char* data = hb_blob_get_data(head.get(), &length);
    if (data == nullptr || length < 44) Fail("falta a tabela 'head'");
    for (size_t i = 0; i < 4; ++i) metrics_.BoundingBox[i] = BigEndian16(data + 36 + 2 * i);
    char name[128] = {};
    unsigned size = sizeof name;
    hb_ot_name_get_utf8(face_.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size,
                        name);
    metrics_.PostScriptName = name;
    if (metrics_.PostScriptName.empty()) metrics_.PostScriptName = file_.stem().string();
  }

  std::filesystem::path file_;
  Face face_;
  Font font_;
  FontMetrics metrics_;
  std::vector<int> advances_;
};

}  // namespace

std::unique_ptr<FontProgram> LoadHarfBuzzFontProgram(const std::filesystem::path& file) {
  return std::make_unique<HbFontProgram>(file);
}

}  // namespace nrw::report
