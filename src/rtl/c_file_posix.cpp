#include "nrw/rtl/c_file.h"

namespace nrw {

CFilePtr OpenCFile(const std::filesystem::path& path, const char* mode) {
  return CFilePtr(std::fopen(path.c_str(), mode));
}

}  // namespace nrw
