#include <cstdlib>
#include <string>

#include "nrw/rtl/windows_api.h"
#include "report/pdf/font_folders.h"

namespace nrw::report {
namespace {

std::filesystem::path WindowsFontFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  const UINT length = GetWindowsDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return {};
  return std::filesystem::path(buffer.substr(0, length)) / L"Fonts";
}

}  // namespace

std::vector<std::filesystem::path> FontFolders() {
  std::vector<std::filesystem::path> folders;
  // The variable as Windows keeps it, in UTF-16: any folder name works.
  if (const wchar_t* dir = _wgetenv(L"NRW_FONT_DIR"); dir != nullptr && *dir != L'\0') {
    folders.emplace_back(dir);
  }
  if (const std::filesystem::path program = ExecutableFile().parent_path(); !program.empty()) {
    folders.push_back((program / L".." / L"share" / L"nrw" / L"fonts").lexically_normal());
  }
  if (const std::filesystem::path windows = WindowsFontFolder(); !windows.empty()) {
    folders.push_back(windows);
  }
  return folders;
}

}  // namespace nrw::report
