#include <string>

#include "nrw/rtl/c_file.h"

namespace nrw {

CFilePtr OpenCFile(const std::filesystem::path& path, const char* mode) {
  // The mode is ASCII: widened letter by letter.
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return CFilePtr(::_wfopen(path.c_str(), wide_mode.c_str()));
}

}  // namespace nrw
