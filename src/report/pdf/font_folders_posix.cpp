#include <cstdlib>

#include "report/pdf/font_folders.h"

namespace nrw::report {

std::vector<std::filesystem::path> FontFolders() {
  std::vector<std::filesystem::path> folders;
  if (const char* dir = std::getenv("NRW_FONT_DIR"); dir != nullptr && *dir != '\0') {
    folders.emplace_back(dir);
  }
  folders.emplace_back("/usr/share/fonts");
  folders.emplace_back("/usr/local/share/fonts");
  return folders;
}

}  // namespace nrw::report
