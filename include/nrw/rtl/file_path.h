// File paths from and to UTF-8 text, the same on every platform. A std::filesystem::path made
// from a plain std::string reads it in the system's narrow encoding, which on Windows is the
// code page rather than UTF-8: names with accents go through these instead.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include "nrw/rtl/export.h"

namespace nrw {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace nrw
