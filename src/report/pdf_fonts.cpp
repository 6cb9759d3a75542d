/*
 * Loads one pango font for each FontSpec on a font map of its own, then turns single characters
 * into cairo glyphs as they are first asked for. A miss in GlyphOf lands in FirstGlyphOf, which
 * stores what Shape returns in the face's Latin table or its Others map. Shape may go back to
 * GlyphOf once, for '?'. Lookups write these caches without a lock, so an object serves one thread
 * at a time. The scaled fonts in the glyphs belong to the pango fonts held here and must not
 * outlive the object.
 */
#include "report/pdf_fonts.h"

#include <fmt/format.h>
#include <pango/pangocairo.h>

#include <memory>

#include "host/exceptions.h"
#include "report/utf8.h"

namespace nrw::report {
namespace {

struct FontDescriptionDeleter {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct AttrListDeleter {
  void operator()(PangoAttrList* a) const { pango_attr_list_unref(a); }
};
struct GlyphStringDeleter {
  void operator()(PangoGlyphString* g) const { pango_glyph_string_free(g); }
};
struct ItemListDeleter {
  void operator()(GList* items) const {
    g_list_free_full(items, [](gpointer item) { pango_item_free(static_cast<PangoItem*>(item)); });
  }
};

std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> Describe(const std::string& family,
                                                                       const FontSpec& spec) {
  std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> description(
      pango_font_description_new());
  pango_font_description_set_family(description.get(), family.c_str());
  pango_font_description_set_weight(description.get(),
                                    spec.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // An absolute size is in device units times PANGO_SCALE (1024): size 8 gives 8192, which is 8
  // points as one unit is one point here.
  pango_font_description_set_absolute_size(description.get(), spec.Size * PANGO_SCALE);
  return description;
}

}  // namespace

PdfFonts::PdfFonts(const std::string& family, const std::vector<FontSpec>& fonts)
    : map_(pango_cairo_font_map_new()) {
  context_ = pango_font_map_create_context(map_);
  // One unit is one point, and advances are the font's own: no hinting, no rounding.
  pango_cairo_context_set_resolution(context_, 72.0);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context_, options);
  // The context took its own copy of the options, so they can go at once.
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context_, FALSE);

  for (const FontSpec& spec : fonts) {
    Face face;
    face.Description = fmt::format("{}{} {}", family, spec.Bold ? " Bold" : "", spec.Size);
    const auto description = Describe(family, spec);
    // The loaded font comes with a reference, which the destructor gives back.
    face.Font = pango_font_map_load_font(map_, context_, description.get());
    if (face.Font == nullptr) {
      throw Exception(fmt::format("Fonte não encontrada: {}", face.Description));
    }
    PangoFontMetrics* metrics = pango_font_get_metrics(face.Font, nullptr);
    face.Ascent = static_cast<double>(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    // The entries start with Known false, so each is shaped at its first use. The table keeps this
    // size from here on, which keeps references into it valid.
    face.Latin.resize(kLatinCached);
    faces_.push_back(std::move(face));
  }
}

PdfFonts::~PdfFonts() {
  // The same font may stand here several times: each entry took its own reference, so each is
  // released.
  for (PangoFont* font : fallbacks_) g_object_unref(font);
  for (Face& face : faces_) g_object_unref(face.Font);
  if (context_ != nullptr) g_object_unref(context_);
  if (map_ != nullptr) g_object_unref(map_);
}

// The returned reference stays valid as the caches grow: Latin is never resized after
// construction, and an unordered_map does not move its elements when it rehashes.
const Glyph& PdfFonts::FirstGlyphOf(int font, char32_t code_point) {
  Face& face = faces_[static_cast<size_t>(font)];
  if (code_point < kLatinCached) {
    Glyph& glyph = face.Latin[code_point];
    // Tabs and line breaks inside a value take the room of a blank.
    glyph = Shape(face, code_point < 0x20 ? U' ' : code_point);
    // Set after the assignment, which overwrites the whole entry, Known included.
    glyph.Known = true;
    return glyph;
  }
  const auto it = face.Others.find(code_point);
  if (it != face.Others.end()) return it->second;
  return face.Others.emplace(code_point, Shape(face, code_point)).first->second;
}

// Shapes one character with the face's font, letting pango pick a fallback font when the
// face lacks it. A character no font has shows as '?'.
Glyph PdfFonts::Shape(const Face& face, char32_t code_point) {
  std::string text;
  AppendUtf8(text, code_point);
  const std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> description(
      pango_font_describe(face.Font));
  const std::unique_ptr<PangoAttrList, AttrListDeleter> attributes(pango_attr_list_new());
  pango_attr_list_insert(attributes.get(), pango_attr_font_desc_new(description.get()));
  const std::unique_ptr<GList, ItemListDeleter> items(pango_itemize(
      context_, text.c_str(), 0, static_cast<int>(text.size()), attributes.get(), nullptr));
  Glyph glyph;
  if (items) {
    auto* item = static_cast<PangoItem*>(items->data);
    const std::unique_ptr<PangoGlyphString, GlyphStringDeleter> glyphs(pango_glyph_string_new());
    pango_shape(text.c_str() + item->offset, item->length, &item->analysis, glyphs.get());
    if (glyphs->num_glyphs > 0) {
      const PangoGlyphInfo& info = glyphs->glyphs[0];
      PangoFont* used = item->analysis.font;
      // The item owns the fallback font and is freed on return. The extra reference keeps the
      // font, and the scaled font taken from it, alive for the cached glyph.
      if (used != face.Font) {
        g_object_ref(used);
        fallbacks_.push_back(used);
      }
      glyph.Font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(used));
      glyph.Index = info.glyph;
      glyph.Advance = static_cast<double>(info.geometry.width) / PANGO_SCALE;
      if (info.glyph == PANGO_GLYPH_EMPTY) {
        glyph.Font = nullptr;  // takes its room, draws nothing
        return glyph;
      }
      // The flag marks a character pango found no glyph for; it would draw a box with the code, so
      // such a glyph is dropped for '?' below.
      if ((info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) == 0 && glyph.Font != nullptr) return glyph;
    }
  }
  if (code_point == U'?') return Glyph{};  // the font cannot even show '?': draw nothing
  // The index is worked out from the face's address, so `face` must be an element of faces_, not a
  // copy.
  return GlyphOf(static_cast<int>(&face - faces_.data()), U'?');
}

}  // namespace nrw::report
