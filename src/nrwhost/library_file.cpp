#include "nrwhost/library_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "nrw/rtl/c_file.h"
#include "nrw/rtl/system_error.h"

namespace nrw::nrwhost {
namespace {

constexpr const char* kNotALibrary = "o arquivo não é uma biblioteca compartilhada";

// Little- or big-endian fields read by offset; nothing is read past the end.
class FileBytes {
 public:
  FileBytes(std::string_view bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}

  uint64_t Size() const { return bytes_.size(); }
  bool Covers(uint64_t offset, uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  // Reads an unsigned field of `width` bytes; none when it lies past the end.
  std::optional<uint64_t> Read(uint64_t offset, int width) const {
    if (!Covers(offset, static_cast<uint64_t>(width))) return std::nullopt;
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
      const auto byte = static_cast<unsigned char>(bytes_[offset + static_cast<uint64_t>(i)]);
      const int shift = big_endian_ ? (width - 1 - i) * 8 : i * 8;
      value |= static_cast<uint64_t>(byte) << shift;
    }
    return value;
  }

 private:
  std::string_view bytes_;
  bool big_endian_;
};

std::string Truncated(uint64_t needed, uint64_t size) {
  return fmt::format(
      "o arquivo está incompleto: tem {} bytes e seus cabeçalhos descrevem {} (uma cópia "
      "interrompida?)",
      size, needed);
}

// A table of `count` entries of `entry_size` bytes at `offset`, each entry's extent checked by
// `extent` (offset and length of the bytes it describes, or none for an entry without bytes in
// the file).
template <typename Extent>
std::string CheckTable(const FileBytes& file, uint64_t offset, uint64_t count, uint64_t entry_size,
                       Extent extent) {
  if (count == 0) return {};
  if (entry_size == 0 || count > file.Size() / entry_size ||
      !file.Covers(offset, count * entry_size)) {
    return Truncated(offset + count * entry_size, file.Size());
  }
  for (uint64_t i = 0; i < count; ++i) {
    const auto [start, length] = extent(offset + i * entry_size);
    if (!file.Covers(start, length)) return Truncated(start + length, file.Size());
  }
  return {};
}

std::string ElfProblem(std::string_view bytes) {
  if (bytes.size() < 16 || std::memcmp(bytes.data(),
                                       "\x7f"
                                       "ELF",
                                       4) != 0)
    return kNotALibrary;
  const bool wide = bytes[4] == 2;  // ELFCLASS64
  if (bytes[4] != 1 && !wide) return kNotALibrary;
  if (bytes[5] != 1 && bytes[5] != 2) return kNotALibrary;
  const FileBytes file(bytes, bytes[5] == 2);
  const uint64_t header_size = wide ? 64 : 52;
  if (!file.Covers(0, header_size)) return Truncated(header_size, file.Size());
  const int address = wide ? 8 : 4;
  const uint64_t type = *file.Read(16, 2);
  if (type != 3) return kNotALibrary;  // ET_DYN: a shared object
  const uint64_t ph_offset = *file.Read(wide ? 32 : 28, address);
  const uint64_t sh_offset = *file.Read(wide ? 40 : 32, address);
  const uint64_t ph_size = *file.Read(wide ? 54 : 42, 2);
  const uint64_t ph_count = *file.Read(wide ? 56 : 44, 2);
  const uint64_t sh_size = *file.Read(wide ? 58 : 46, 2);
  const uint64_t sh_count = *file.Read(wide ? 60 : 48, 2);
  if (ph_count == 0) return kNotALibrary;  // nothing to load
  // A segment's file bytes: p_offset and p_filesz.
  std::string problem = CheckTable(file, ph_offset, ph_count, ph_size, [&](uint64_t entry) {
    const uint64_t offset = file.Read(entry + (wide ? 8 : 4), address).value_or(UINT64_MAX);
    const uint64_t length = file.Read(entry + (wide ? 32 : 16), address).value_or(UINT64_MAX);
    return std::pair{offset, length};
  });
  if (!problem.empty()) return problem;
  // A section's bytes: sh_offset and sh_size, but for SHT_NOBITS (8), which has none.
  return CheckTable(file, sh_offset, sh_count, sh_size, [&](uint64_t entry) {
    if (file.Read(entry + 4, 4).value_or(0) == 8) return std::pair<uint64_t, uint64_t>{0, 0};
    const uint64_t offset = file.Read(entry + (wide ? 24 : 16), address).value_or(UINT64_MAX);
    const uint64_t length = file.Read(entry + (wide ? 32 : 20), address).value_or(UINT64_MAX);
    return std::pair{offset, length};
  });
}

std::string PeProblem(std::string_view bytes) {
  if (bytes.size() < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return kNotALibrary;
  const FileBytes file(bytes, false);
  const uint64_t pe = *file.Read(60, 4);  // e_lfanew
  if (!file.Covers(pe, 24)) return Truncated(pe + 24, file.Size());
  if (std::memcmp(bytes.data() + pe, "PE\0\0", 4) != 0) return kNotALibrary;
  const uint64_t sections = *file.Read(pe + 6, 2);
  const uint64_t optional_size = *file.Read(pe + 20, 2);
  const uint64_t characteristics = *file.Read(pe + 22, 2);
  if ((characteristics & 0x2000) == 0) return kNotALibrary;  // IMAGE_FILE_DLL
  const uint64_t table = pe + 24 + optional_size;
  if (!file.Covers(pe + 24, optional_size)) return Truncated(table, file.Size());
  // A section's raw data: SizeOfRawData and PointerToRawData.
  std::string problem = CheckTable(file, table, sections, 40, [&](uint64_t entry) {
    const uint64_t length = file.Read(entry + 16, 4).value_or(UINT64_MAX);
    const uint64_t offset = file.Read(entry + 20, 4).value_or(UINT64_MAX);
    return length == 0 ? std::pair<uint64_t, uint64_t>{0, 0} : std::pair{offset, length};
  });
  if (!problem.empty()) return problem;
  // The COFF symbols after the sections (a build with symbols has them at the file's end), 18
  // bytes each, then their string table, which begins with its own size.
  const uint64_t symbols = *file.Read(pe + 12, 4);  // PointerToSymbolTable
  if (symbols == 0) return {};
  const uint64_t strings = symbols + *file.Read(pe + 16, 4) * 18;  // NumberOfSymbols
  const std::optional<uint64_t> size = file.Read(strings, 4);
  if (!size) return Truncated(strings + 4, file.Size());
  if (!file.Covers(strings, *size)) return Truncated(strings + *size, file.Size());
  return {};
}

}  // namespace

TLibraryFormat NativeLibraryFormat() {
#ifdef _WIN32
  return TLibraryFormat::Pe;
#else
  return TLibraryFormat::Elf;
#endif
}

std::string LibraryFileProblem(std::string_view bytes, TLibraryFormat format) {
  return format == TLibraryFormat::Elf ? ElfProblem(bytes) : PeProblem(bytes);
}

std::string LibraryFileProblem(const std::filesystem::path& path) {
  const CFilePtr file = OpenCFile(path, "rb");
  if (!file) return SysErrorMessage(errno);
  std::string bytes;
  char buffer[1 << 16];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
    bytes.append(buffer, got);
  }
  if (std::ferror(file.get()) != 0) return SysErrorMessage(errno);
  return LibraryFileProblem(bytes, NativeLibraryFormat());
}

}  // namespace nrw::nrwhost
