#include "report/pdf/font_files.h"

#include <fmt/format.h>

#include <vector>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/file_path.h"
#include "report/pdf/font_folders.h"

namespace nrw::report {
namespace {

// The file in `folder` or, the first in name order, in one of its subfolders.
std::filesystem::path FindIn(const std::filesystem::path& folder,
                             const std::filesystem::path& name) {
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
    const std::filesystem::path found = FindIn(folder, PathFromUtf8(name));
    if (!found.empty()) return found;
    searched += (searched.empty() ? "" : ", ") + PathToUtf8(folder);
  }
  throw Exception(fmt::format("Fonte não encontrada: {}{} (arquivo {} em {})", family,
                              bold ? " Bold" : "", name, searched));
}

}  // namespace nrw::report
