#include "report/pdf/truetype_font_program.h"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "nrw/rtl/file_path.h"
#include "report/pdf/sfnt_file.h"
#include "report/pdf/truetype_cmap.h"
#include "report/pdf/truetype_glyphs.h"
#include "rtl/utf8.h"

namespace nrw::report {
namespace {

constexpr FontTag kHead = MakeFontTag("head");
constexpr FontTag kHhea = MakeFontTag("hhea");
constexpr FontTag kMaxp = MakeFontTag("maxp");
constexpr FontTag kHmtx = MakeFontTag("hmtx");
constexpr FontTag kCmap = MakeFontTag("cmap");
constexpr FontTag kLoca = MakeFontTag("loca");
constexpr FontTag kGlyf = MakeFontTag("glyf");
constexpr FontTag kOs2 = MakeFontTag("OS/2");
constexpr FontTag kPost = MakeFontTag("post");
constexpr FontTag kName = MakeFontTag("name");

constexpr uint32_t kHeadMagic = 0x5F0F3CF5;
constexpr size_t kHeadSize = 54;
constexpr size_t kHheaSize = 36;
constexpr size_t kMaxpHintingEnd = 28;  // maxp 1.0 through maxSizeOfInstructions
constexpr uint16_t kUseTypoMetrics = 1u << 7;
constexpr size_t kMaxFontFile = size_t{256} << 20;
constexpr size_t kMaxNameBytes = 127;

// A name record's text: UTF-16BE on the Unicode and Windows platforms, Mac Roman (of which
// PostScript names use the ASCII part) on the Macintosh one.
std::string DecodeName(const FontData& text, bool utf16) {
  std::string out;
  if (!utf16) {
    for (const char c : text.Bytes()) out += static_cast<uint8_t>(c) < 0x80 ? c : '?';
    return out;
  }
  for (size_t at = 0; at + 1 < text.Size(); at += 2) {
    char32_t c = text.U16(at);
    if (c >= 0xD800 && c < 0xDC00 && at + 3 < text.Size()) {
      const char32_t low = text.U16(at + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    if (c >= 0xD800 && c < 0xE000) c = U'?';
    unicode::AppendUtf8(out, c);
  }
  return out;
}

// The PostScript name (name id 6): English on Windows first, then any Windows, Unicode or
// Macintosh entry. Empty when there is none.
std::string PostScriptName(const FontData& name) {
  const uint16_t count = name.U16(2);
  const size_t strings = name.U16(4);
  int best_rank = 4;
  std::string best;
  for (uint16_t i = 0; i < count; ++i) {
    const size_t record = 6 + 12 * size_t{i};
    if (name.U16(record + 6) != 6) continue;
    const uint16_t platform = name.U16(record);
    const uint16_t encoding = name.U16(record + 2);
    const uint16_t language = name.U16(record + 4);
    int rank = 4;
    if (platform == 3 && (encoding == 1 || encoding == 10 || encoding == 0)) {
      rank = language == 0x409 ? 0 : 1;
    } else if (platform == 0) {
      rank = 2;
    } else if (platform == 1 && encoding == 0) {
      rank = 3;
    }
    if (rank >= best_rank) continue;
    const FontData text =
        name.Part(strings + name.U16(record + 10), name.U16(record + 8), "tabela 'name', texto");
    best = DecodeName(text, platform != 1);
    best_rank = rank;
  }
  if (best.size() > kMaxNameBytes) best.resize(kMaxNameBytes);
  return best;
}

std::string ReadFontFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw FontFormatError("não foi possível ler o arquivo");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw FontFormatError("não foi possível ler o arquivo");
  if (static_cast<size_t>(size) > kMaxFontFile) {
    throw FontFormatError(fmt::format("arquivo grande demais para uma fonte ({} bytes)", size));
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) throw FontFormatError("não foi possível ler o arquivo");
  return bytes;
}

class TrueTypeFontProgram final : public FontProgram {
 public:
  explicit TrueTypeFontProgram(const std::filesystem::path& file) : file_(file) {
    try {
      Read(ReadFontFile(file));
    } catch (const FontFormatError& error) {
      Fail(error.Message());
    }
  }

  const FontMetrics& Metrics() const override { return metrics_; }

  GlyphId GlyphOf(char32_t code_point) const override { return cmap_->GlyphOf(code_point); }

  int Advance(GlyphId glyph) const override {
    return glyph < advances_.size() ? advances_[glyph] : 0;
  }

  FontSubset Subset(const std::vector<GlyphId>& glyphs) const override {
    try {
      return MakeSubset(glyphs);
    } catch (const FontFormatError& error) {
      Fail(error.Message());
    }
  }

 private:
  [[noreturn]] void Fail(std::string_view why) const {
    throw Exception(fmt::format("Fonte '{}': {}", PathToUtf8(file_), why));
  }

  void Read(std::string bytes) {
    sfnt_ = std::make_unique<SfntFile>(std::move(bytes));
    const FontData head = sfnt_->RequiredTable(kHead);
    if (head.Size() < kHeadSize || head.U32(12) != kHeadMagic) head.Fail("não é válida");
    const FontData hhea = sfnt_->RequiredTable(kHhea);
    if (hhea.Size() < kHheaSize) hhea.Fail("curta demais");
    const FontData maxp = sfnt_->RequiredTable(kMaxp);
    head_.assign(head.Bytes());
    hhea_.assign(hhea.Bytes());
    maxp_.assign(maxp.Bytes());

    metrics_.GlyphCount = static_cast<GlyphId>(std::min<uint32_t>(maxp.U16(4), 0xFFFF));
    if (metrics_.GlyphCount == 0) maxp.Fail("a fonte não tem glifos");
    metrics_.UnitsPerEm = head.U16(18);
    if (metrics_.UnitsPerEm < 16 || metrics_.UnitsPerEm > 16384) {
      head.Fail(
          fmt::format("unidades por em fora do intervalo 16..16384: {}", metrics_.UnitsPerEm));
    }
    for (size_t i = 0; i < 4; ++i) metrics_.BoundingBox[i] = head.S16(36 + 2 * i);
    const int16_t loca_format = head.S16(50);
    if (loca_format != 0 && loca_format != 1) {
      head.Fail(fmt::format("formato de 'loca' desconhecido: {}", loca_format));
    }
    ReadVerticalMetrics(hhea);
    ReadAdvances(sfnt_->RequiredTable(kHmtx), hhea.U16(34));
    cmap_ = std::make_unique<CharacterMap>(sfnt_->RequiredTable(kCmap), metrics_.GlyphCount);
    outlines_ =
        std::make_unique<GlyphOutlines>(sfnt_->RequiredTable(kLoca), sfnt_->RequiredTable(kGlyf),
                                        loca_format == 1, metrics_.GlyphCount);
    if (const std::optional<FontData> post = sfnt_->Table(kPost)) {
      metrics_.ItalicAngle = post->S32(4) / 65536.0;
    }
    if (const std::optional<FontData> name = sfnt_->Table(kName)) {
      metrics_.PostScriptName = PostScriptName(*name);
    }
    if (metrics_.PostScriptName.empty()) metrics_.PostScriptName = PathToUtf8(file_.stem());
  }

  // Typographic ascender and descender when the font asks for them, else those of 'hhea';
  // cap height from 'OS/2' (version 2 on), else the ascender.
  void ReadVerticalMetrics(const FontData& hhea) {
    int ascender = hhea.S16(4);
    int descender = hhea.S16(6);
    std::optional<int> cap_height;
    if (const std::optional<FontData> os2 = sfnt_->Table(kOs2)) {
      if ((os2->U16(62) & kUseTypoMetrics) != 0) {
        ascender = os2->S16(68);
        descender = os2->S16(70);
      }
      if (os2->U16(0) >= 2) cap_height = os2->S16(88);
    }
    metrics_.Ascender = std::abs(ascender);
    metrics_.Descender = -std::abs(descender);
    metrics_.CapHeight = cap_height.value_or(metrics_.Ascender);
  }

  // Glyphs past the last full metric take its advance.
  void ReadAdvances(const FontData& hmtx, uint16_t metric_count) {
    const size_t glyphs = metrics_.GlyphCount;
    if (metric_count == 0) hmtx.Fail("'hhea' não indica nenhuma métrica horizontal");
    const size_t full = std::min<size_t>(metric_count, glyphs);
    if (!hmtx.Holds(0, 4 * full + 2 * (glyphs - full))) {
      hmtx.Fail(fmt::format("curta demais para {} glifos", glyphs));
    }
    advances_.resize(glyphs);
    bearings_.resize(glyphs);
    for (size_t glyph = 0; glyph < glyphs; ++glyph) {
      if (glyph < full) {
        advances_[glyph] = hmtx.U16(4 * glyph);
        bearings_[glyph] = hmtx.S16(4 * glyph + 2);
      } else {
        advances_[glyph] = advances_[full - 1];
        bearings_[glyph] = hmtx.S16(4 * full + 2 * (glyph - full));
      }
    }
  }

  FontSubset MakeSubset(const std::vector<GlyphId>& glyphs) const {
    std::vector<GlyphId> wanted = glyphs;
    wanted.push_back(0);
    const std::vector<GlyphId> kept = outlines_->WithComponents(wanted);
    FontSubset subset;
    subset.NewGlyph.assign(metrics_.GlyphCount, 0);
    for (size_t i = 0; i < kept.size(); ++i) subset.NewGlyph[kept[i]] = static_cast<GlyphId>(i);

    std::string glyf;
    std::vector<size_t> offsets;
    std::string hmtx;
    for (const GlyphId glyph : kept) {
      offsets.push_back(glyf.size());
      glyf += outlines_->SubsetGlyph(glyph, subset.NewGlyph);
      AppendU16(hmtx, static_cast<uint32_t>(advances_[glyph]));
      AppendU16(hmtx, static_cast<uint16_t>(bearings_[glyph]));
    }
    offsets.push_back(glyf.size());
    const bool short_offsets = glyf.size() <= 2 * size_t{0xFFFF};
    std::string loca;
    for (const size_t offset : offsets) {
      if (short_offsets) {
        AppendU16(loca, static_cast<uint32_t>(offset / 2));
      } else {
        AppendU16(loca, static_cast<uint32_t>(offset >> 16));
        AppendU16(loca, static_cast<uint32_t>(offset & 0xFFFF));
      }
    }
    const auto count = static_cast<uint16_t>(kept.size());
    std::string head = head_;
    PutU16(head, 50, short_offsets ? 0 : 1);
    std::string hhea = hhea_;
    PutU16(hhea, 34, count);
    std::string maxp = maxp_;
    PutU16(maxp, 4, count);
    if (maxp.size() >= kMaxpHintingEnd && maxp[0] == 0 && maxp[1] == 1) {
      // No instructions are left: no zones but the glyph's, no storage, functions or stack.
      PutU16(maxp, 14, 1);
      for (size_t at = 16; at < kMaxpHintingEnd; at += 2) PutU16(maxp, at, 0);
    }
    subset.Data = WriteSfnt({{kHead, std::move(head)},
                             {kHhea, std::move(hhea)},
                             {kMaxp, std::move(maxp)},
                             {kHmtx, std::move(hmtx)},
                             {kLoca, std::move(loca)},
                             {kGlyf, std::move(glyf)}});
    return subset;
  }

  std::filesystem::path file_;
  std::unique_ptr<SfntFile> sfnt_;
  std::unique_ptr<CharacterMap> cmap_;
  std::unique_ptr<GlyphOutlines> outlines_;
  std::string head_;
  std::string hhea_;
  std::string maxp_;
  FontMetrics metrics_;
  std::vector<int> advances_;
  std::vector<int16_t> bearings_;
};

}  // namespace

std::unique_ptr<FontProgram> LoadTrueTypeFontProgram(const std::filesystem::path& file) {
  return std::make_unique<TrueTypeFontProgram>(file);
}

}  // namespace nrw::report
