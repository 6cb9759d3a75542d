#include "report/pdf/sfnt_file.h"

#include <fmt/format.h>

#include <algorithm>

namespace nrw::report {
namespace {

constexpr uint32_t kTrueTypeVersion = 0x00010000;
constexpr uint32_t kAppleTrueType = MakeFontTag("true");
constexpr uint32_t kPostScriptOutlines = MakeFontTag("OTTO");
constexpr uint32_t kCollection = MakeFontTag("ttcf");
constexpr size_t kDirectoryHeader = 12;
constexpr size_t kDirectoryEntry = 16;
// checkSumAdjustment makes the checksum of the whole file this.
constexpr uint32_t kFileChecksum = 0xB1B0AFBA;
constexpr size_t kChecksumAdjustment = 8;  // in 'head'

void AppendU32(std::string& out, uint32_t value) {
  AppendU16(out, value >> 16);
  AppendU16(out, value & 0xFFFF);
}

void PutU32(std::string& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

// The sum of the big-endian words of `bytes`, the last one padded with zeros.
uint32_t Checksum(std::string_view bytes) {
  uint32_t sum = 0;
  for (size_t at = 0; at < bytes.size(); at += 4) {
    uint32_t word = 0;
    for (size_t i = 0; i < 4; ++i) {
      const uint32_t byte = at + i < bytes.size() ? static_cast<uint8_t>(bytes[at + i]) : 0;
      word = (word << 8) | byte;
    }
    sum += word;
  }
  return sum;
}

[[noreturn]] void Refuse(const std::string& why) {
  throw FontFormatError(why);
}

}  // namespace

void AppendU16(std::string& out, uint32_t value) {
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

void PutU16(std::string& out, size_t at, uint16_t value) {
  out[at] = static_cast<char>(value >> 8);
  out[at + 1] = static_cast<char>(value & 0xFF);
}

std::string FontTagName(FontTag tag) {
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((tag >> shift) & 0xFF);
    name += c >= ' ' && c <= '~' ? c : '?';
  }
  return name;
}

void FontData::Fail(std::string_view why) const {
  throw FontFormatError(fmt::format("{}: {}", what_, why));
}

void FontData::FailOutside(size_t at, size_t size) const {
  Fail(fmt::format("{} bytes na posição {} passam do fim ({} bytes)", size, at, bytes_.size()));
}

SfntFile::SfntFile(std::string bytes) : bytes_(std::move(bytes)) {
  const FontData file(bytes_, "arquivo");
  if (file.Size() < kDirectoryHeader) Refuse("arquivo curto demais para uma fonte TrueType");
  const uint32_t version = file.U32(0);
  if (version == kPostScriptOutlines) {
    Refuse("fonte OpenType com contornos PostScript (CFF); é preciso uma fonte TrueType");
  }
  if (version == kCollection) {
    Refuse("coleção de fontes (.ttc); é preciso um arquivo de uma fonte TrueType só");
  }
  if (version != kTrueTypeVersion && version != kAppleTrueType) {
    Refuse("não é uma fonte TrueType");
  }
  const uint16_t count = file.U16(4);
  if (!file.Holds(kDirectoryHeader, count * kDirectoryEntry)) {
    Refuse(fmt::format("o diretório de {} tabelas passa do fim do arquivo", count));
  }
  for (uint16_t i = 0; i < count; ++i) {
    const size_t at = kDirectoryHeader + i * kDirectoryEntry;
    const Entry entry{file.U32(at), file.U32(at + 8), file.U32(at + 12)};
    if (!file.Holds(entry.Offset, entry.Length)) {
      Refuse(
          fmt::format("a tabela '{}' ({} bytes na posição {}) passa do fim do arquivo ({} "
                      "bytes)",
                      FontTagName(entry.Tag), entry.Length, entry.Offset, file.Size()));
    }
    entries_.push_back(entry);
  }
  // The first of a tag listed twice.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.Tag < b.Tag; });
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) { return a.Tag == b.Tag; }),
                 entries_.end());
}

std::optional<FontData> SfntFile::Table(FontTag tag) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), tag,
                                   [](const Entry& entry, FontTag t) { return entry.Tag < t; });
  if (it == entries_.end() || it->Tag != tag) return std::nullopt;
  return FontData(std::string_view(bytes_).substr(it->Offset, it->Length),
                  fmt::format("tabela '{}'", FontTagName(tag)));
}

FontData SfntFile::RequiredTable(FontTag tag) const {
  std::optional<FontData> table = Table(tag);
  if (!table) throw FontFormatError(fmt::format("falta a tabela '{}'", FontTagName(tag)));
  return *std::move(table);
}

std::string WriteSfnt(std::vector<std::pair<FontTag, std::string>> tables) {
  std::sort(tables.begin(), tables.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto count = static_cast<uint32_t>(tables.size());
  uint32_t power = 1;
  uint32_t log = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++log;
  }
  std::string file;
  AppendU32(file, kTrueTypeVersion);
  AppendU16(file, count);
  AppendU16(file, power * kDirectoryEntry);
  AppendU16(file, log);
  AppendU16(file, count * kDirectoryEntry - power * kDirectoryEntry);
  size_t offset = kDirectoryHeader + count * kDirectoryEntry;
  size_t head_at = 0;
  for (auto& [tag, data] : tables) {
    if (tag == MakeFontTag("head") && data.size() >= kChecksumAdjustment + 4) {
      PutU32(data, kChecksumAdjustment, 0);
      head_at = offset;
    }
    AppendU32(file, tag);
    AppendU32(file, Checksum(data));
    AppendU32(file, static_cast<uint32_t>(offset));
    AppendU32(file, static_cast<uint32_t>(data.size()));
    offset += (data.size() + 3) & ~size_t{3};
  }
  for (const auto& [tag, data] : tables) {
    file += data;
    file.append((4 - data.size() % 4) % 4, '\0');
  }
  if (head_at != 0) PutU32(file, head_at + kChecksumAdjustment, kFileChecksum - Checksum(file));
  return file;
}

}  // namespace nrw::report
