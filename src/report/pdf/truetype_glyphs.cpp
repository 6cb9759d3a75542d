#include "report/pdf/truetype_glyphs.h"

#include <fmt/format.h>

namespace nrw::report {
namespace {

// Flags of a composite glyph's components.
constexpr uint16_t kArgsAreWords = 0x0001;
constexpr uint16_t kHaveScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHaveXYScale = 0x0040;
constexpr uint16_t kHaveTwoByTwo = 0x0080;
constexpr uint16_t kHaveInstructions = 0x0100;

constexpr size_t kGlyphHeader = 10;  // numberOfContours and the bounding box
// Deeper than any font nests its composites; stops a chain that would never end.
constexpr int kMaxDepth = 32;

enum : uint8_t { kUnseen, kOpen, kDone };

}  // namespace

GlyphOutlines::GlyphOutlines(const FontData& loca, const FontData& glyf, bool long_offsets,
                             uint32_t glyph_count)
    : glyf_(glyf) {
  const size_t entry = long_offsets ? 4 : 2;
  if (!loca.Holds(0, (size_t{glyph_count} + 1) * entry)) {
    loca.Fail(fmt::format("curta demais para {} glifos", glyph_count));
  }
  offsets_.resize(size_t{glyph_count} + 1);
  for (size_t i = 0; i <= glyph_count; ++i) {
    const uint32_t offset = long_offsets ? loca.U32(i * entry) : 2u * loca.U16(i * entry);
    if (offset > glyf.Size()) {
      loca.Fail(
          fmt::format("o glifo {} começa na posição {}, além do fim da tabela 'glyf' ({} "
                      "bytes)",
                      i, offset, glyf.Size()));
    }
    if (i > 0 && offset < offsets_[i - 1]) {
      loca.Fail(fmt::format("o glifo {} termina antes de começar", i - 1));
    }
    offsets_[i] = offset;
  }
}

FontData GlyphOutlines::Glyph(uint16_t glyph) const {
  return glyf_.Part(offsets_[glyph], offsets_[glyph + 1u] - offsets_[glyph],
                    fmt::format("glifo {}", glyph));
}

GlyphOutlines::Components GlyphOutlines::ComponentsOf(const FontData& glyph) const {
  Components components;
  size_t at = kGlyphHeader;
  for (uint16_t flags = kMoreComponents; (flags & kMoreComponents) != 0;) {
    flags = glyph.U16(at);
    const uint16_t component = glyph.U16(at + 2);
    if (component >= GlyphCount()) {
      glyph.Fail(
          fmt::format("o componente {} não existe na fonte ({} glifos)", component, GlyphCount()));
    }
    components.IdPositions.push_back(at + 2);
    at += 4 + ((flags & kArgsAreWords) != 0 ? 4 : 2);
    if ((flags & kHaveScale) != 0) {
      at += 2;
    } else if ((flags & kHaveXYScale) != 0) {
      at += 4;
    } else if ((flags & kHaveTwoByTwo) != 0) {
      at += 8;
    }
    if (!glyph.Holds(0, at)) glyph.Fail("componente incompleto");
  }
  components.End = at;
  return components;
}

void GlyphOutlines::Visit(uint16_t glyph, int depth, std::vector<uint8_t>& state) const {
  if (state[glyph] == kDone) return;
  if (state[glyph] == kOpen) {
    throw FontFormatError(fmt::format("o glifo composto {} contém a si mesmo", glyph));
  }
  if (depth > kMaxDepth) {
    throw FontFormatError(fmt::format("glifos compostos aninhados em mais de {} níveis (glifo {})",
                                      kMaxDepth, glyph));
  }
  state[glyph] = kOpen;
  const FontData data = Glyph(glyph);
  if (data.Size() != 0 && data.S16(0) < 0) {
    for (const size_t at : ComponentsOf(data).IdPositions) Visit(data.U16(at), depth + 1, state);
  }
  state[glyph] = kDone;
}

std::vector<uint16_t> GlyphOutlines::WithComponents(const std::vector<uint16_t>& glyphs) const {
  std::vector<uint8_t> state(GlyphCount(), kUnseen);
  for (const uint16_t glyph : glyphs) {
    if (glyph < GlyphCount()) Visit(glyph, 0, state);
  }
  std::vector<uint16_t> all;
  for (uint32_t glyph = 0; glyph < GlyphCount(); ++glyph) {
    if (state[glyph] == kDone) all.push_back(static_cast<uint16_t>(glyph));
  }
  return all;
}

std::string GlyphOutlines::SubsetGlyph(uint16_t glyph,
                                       const std::vector<uint16_t>& new_glyph) const {
  const FontData data = Glyph(glyph);
  if (data.Size() == 0) return {};
  const std::string_view bytes = data.Bytes();
  std::string out;
  const int16_t contours = data.S16(0);
  if (contours >= 0) {
    // The contour ends, no instructions, then the flags and coordinates as they are.
    const size_t length_at = kGlyphHeader + 2 * static_cast<size_t>(contours);
    const size_t rest = length_at + 2 + data.U16(length_at);
    if (!data.Holds(0, rest)) data.Fail("instruções além do fim");
    out.assign(bytes.substr(0, length_at));
    out.append(2, '\0');
    out.append(bytes.substr(rest));
  } else {
    const Components components = ComponentsOf(data);
    out.assign(bytes.substr(0, components.End));
    for (const size_t at : components.IdPositions) {
      PutU16(out, at, new_glyph[data.U16(at)]);
      const size_t flags_at = at - 2;
      PutU16(out, flags_at, static_cast<uint16_t>(data.U16(flags_at) & ~kHaveInstructions));
    }
  }
  if (out.size() % 2 != 0) out += '\0';
  return out;
}

}  // namespace nrw::report
