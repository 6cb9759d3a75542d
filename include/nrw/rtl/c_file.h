// A C stdio stream on a file named by a std::filesystem::path, closed when its owner goes.
// std::fopen takes the name in the narrow encoding, which on Windows is the code page: a folder
// with accents (a user's profile, "C:\Users\João\...") or any letter outside the code page is not
// found there. OpenCFile opens by the path's own (wide) name on Windows and by its bytes on
// POSIX. On failure it returns null with errno set, as std::fopen does.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include "nrw/rtl/export.h"

namespace nrw {

struct NRW_API CFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using CFilePtr = std::unique_ptr<std::FILE, CFileCloser>;

// `mode` as std::fopen's ("rb", "w+b", ...).
NRW_API CFilePtr OpenCFile(const std::filesystem::path& path, const char* mode);

}  // namespace nrw
