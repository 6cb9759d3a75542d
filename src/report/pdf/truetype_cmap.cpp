#include "report/pdf/truetype_cmap.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace nrw::report {
namespace {

constexpr uint32_t kLastCodePoint = 0x10FFFF;

// Platform and encoding of the subtables, most wanted first; the symbol subtable last.
constexpr std::array<std::pair<uint16_t, uint16_t>, 9> kPreferred = {
    {{3, 10}, {0, 6}, {0, 4}, {3, 1}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {3, 0}}};

// The subtable of the encoding record for platform/encoding, if the table has one.
std::optional<FontData> FindSubtable(const FontData& cmap, uint16_t platform, uint16_t encoding) {
  const uint16_t count = cmap.U16(2);
  for (uint16_t i = 0; i < count; ++i) {
    const size_t record = 4 + 8 * size_t{i};
    if (cmap.U16(record) != platform || cmap.U16(record + 2) != encoding) continue;
    const uint32_t offset = cmap.U32(record + 4);
    const std::string what = fmt::format("{}, subtabela {}/{}", cmap.What(), platform, encoding);
    if (!cmap.Holds(offset, 4)) {
      cmap.Fail(fmt::format("a subtabela {}/{} aponta para a posição {}, além do fim ({} bytes)",
                            platform, encoding, offset, cmap.Size()));
    }
    if (cmap.U16(offset) == 12) {
      const uint32_t length = cmap.U32(offset + 4);
      if (!cmap.Holds(offset, length)) {
        cmap.Fail(fmt::format("a subtabela {}/{} ({} bytes na posição {}) passa do fim ({} bytes)",
                              platform, encoding, length, offset, cmap.Size()));
      }
      return cmap.Part(offset, length, what);
    }
    // Format 4 keeps its length in 16 bits, which large subtables overflow: it runs to the
    // end of the table.
    return cmap.Part(offset, cmap.Size() - offset, what);
  }
  return std::nullopt;
}

}  // namespace

CharacterMap::CharacterMap(const FontData& cmap, uint32_t glyph_count)
    : subtable_("", ""), glyph_count_(glyph_count) {
  for (const auto& [platform, encoding] : kPreferred) {
    std::optional<FontData> found = FindSubtable(cmap, platform, encoding);
    if (!found) continue;
    const uint16_t format = found->U16(0);
    if (format != 4 && format != 12) continue;
    subtable_ = *std::move(found);
    if (format == 4) {
      ReadFormat4();
    } else {
      ReadFormat12();
    }
    std::stable_sort(ranges_.begin(), ranges_.end(),
                     [](const Range& a, const Range& b) { return a.First < b.First; });
    return;
  }
  cmap.Fail("nenhum mapa de caracteres Unicode nos formatos 4 ou 12");
}

void CharacterMap::ReadFormat4() {
  const FontData& table = subtable_;
  const uint16_t segments = table.U16(6) / 2;
  const size_t ends = 14;
  const size_t starts = ends + 2 * size_t{segments} + 2;
  const size_t deltas = starts + 2 * size_t{segments};
  const size_t offsets = deltas + 2 * size_t{segments};
  if (!table.Holds(offsets, 2 * size_t{segments})) {
    table.Fail(fmt::format("os {} segmentos passam do fim", segments));
  }
  for (uint16_t i = 0; i < segments; ++i) {
    const uint32_t first = table.U16(starts + 2 * size_t{i});
    const uint32_t last = table.U16(ends + 2 * size_t{i});
    if (first > last) continue;  // nothing mapped
    const int16_t delta = table.S16(deltas + 2 * size_t{i});
    const size_t offset_at = offsets + 2 * size_t{i};
    const uint16_t range_offset = table.U16(offset_at);
    int64_t array = -1;
    if (range_offset != 0) {
      array = static_cast<int64_t>(offset_at + range_offset);
      if (!table.Holds(static_cast<size_t>(array), 2 * size_t{last - first + 1})) {
        table.Fail(fmt::format("os glifos dos caracteres U+{:04X}..U+{:04X} estão além do fim",
                               first, last));
      }
    }
    ranges_.push_back(Range{first, last, delta, array, true});
  }
}

void CharacterMap::ReadFormat12() {
  const FontData& table = subtable_;
  const uint32_t groups = table.U32(12);
  if (!table.Holds(16, size_t{groups} * 12)) {
    table.Fail(fmt::format("os {} grupos passam do fim", groups));
  }
  ranges_.reserve(groups);
  for (uint32_t i = 0; i < groups; ++i) {
    const size_t at = 16 + size_t{i} * 12;
    const uint32_t first = table.U32(at);
    const uint32_t last = std::min(table.U32(at + 4), kLastCodePoint);
    if (first > last) continue;
    ranges_.push_back(Range{first, last, table.U32(at + 8), -1, false});
  }
}

uint16_t CharacterMap::GlyphOf(char32_t code_point) const {
  const auto code = static_cast<uint32_t>(code_point);
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), code,
                             [](uint32_t c, const Range& range) { return c < range.First; });
  if (it == ranges_.begin()) return 0;
  const Range& range = *--it;
  if (code > range.Last) return 0;
  int64_t glyph = 0;
  if (range.Array >= 0) {
    glyph = subtable_.U16(static_cast<size_t>(range.Array) + 2 * size_t{code - range.First});
    if (glyph != 0) glyph = (glyph + range.Base) & 0xFFFF;
  } else if (range.Wraps) {
    glyph = (code + range.Base) & 0xFFFF;
  } else {
    glyph = range.Base + (code - range.First);
  }
  return glyph > 0 && glyph < glyph_count_ && glyph <= 0xFFFF ? static_cast<uint16_t>(glyph) : 0;
}

}  // namespace nrw::report
