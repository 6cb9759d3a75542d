// SHA-256 (FIPS 180-4) of a stream of bytes, for the record of what was imported: the same
// file imported twice has the same digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace nrw::book {

class TSha256 {
 public:
  TSha256();
  void Update(const void* data, size_t size);
  // The digest as 64 lowercase hex digits; the object is spent after it.
  std::string HexDigest();

 private:
  void Compress(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;
  uint64_t length_ = 0;
};

// The digest of a whole file; EImportError naming it when it cannot be read.
std::string FileDigest(const std::filesystem::path& path);

}  // namespace nrw::book
