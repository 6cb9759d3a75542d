#include "report/font_files.h"

#include <fmt/format.h>

#include <cstdlib>
#include <vector>

#include "host/exceptions.h"

namespace nrw::report {
namespace {

std::vector<std::filesystem::path> FontFolders() {
  std::vector<std::filesystem::path> folders;
  if (const char* dir = std::getenv("NRW_FONT_DIR"); dir != nullptr && *dir != '\0') {
    folders.emplace_back(dir);
  }
  folders.emplace_back("/usr/share/fonts");
  folders.emplace_back("/usr/local/share/fonts");
  return folders;
}

// The file in `folder` or, the first in name order, in one of its subfolders.
std::filesystem::path FindIn(const std::filesystem::path& folder, const std::string& name) {
  std::error_code error;
  if (std::filesystem::is_regular_file(folder / name, error)) return folder / name;
  std::filesystem::path found;
  for (auto it = std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::skip_permission_denied, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename() == name && (found.empty() || it->path() < found)) {
      found = it->path();
    }
  }
  return found;
}

}  // namespace

std::string FontFileName(const std::string& family, bool bold) {
  std::string name;
  for (const char c : family) {
    if (c != ' ') name += c;
  }
  return name + (bold ? "-Bold.ttf" : ".ttf");
}

std::filesystem::path FindFontFile(const std::string& family, bool bold) {
  const std::string name = FontFileName(family, bold);
  std::string searched;
  for (const std::filesystem::path& folder : FontFolders()) {
    const std::filesystem::path found = FindIn(folder, name);
    if (!found.empty()) return found;
    searched += (searched.empty() ? "" : ", ") + folder.string();
  }
  throw Exception(fmt::format("Fonte não encontrada: {}{} (arquivo {} em {})", family,
                              bold ? " Bold" : "", name, searched));
}

}  // namespace nrw::report
