#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <string>

#include "report/font_folders.h"

namespace nrw::report {
namespace {

std::filesystem::path ProgramFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size())
      return std::filesystem::path(buffer.substr(0, length)).parent_path();
    buffer.resize(buffer.size() * 2);
  }
}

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
  if (const std::filesystem::path program = ProgramFolder(); !program.empty()) {
    folders.push_back((program / L".." / L"share" / L"nrw" / L"fonts").lexically_normal());
  }
  if (const std::filesystem::path windows = WindowsFontFolder(); !windows.empty()) {
    folders.push_back(windows);
  }
  return folders;
}

}  // namespace nrw::report
