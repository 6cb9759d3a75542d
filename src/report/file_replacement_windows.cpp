// Windows: CreateFileW with CREATE_NEW for the fresh name, FlushFileBuffers for the disk, and
// MoveFileExW for the replacement; every path goes to the wide API, so any name works.
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <random>

#include "host/system_error.h"
#include "report/file_replacement.h"
#include "rtl/windows_api.h"

namespace nrw::report {
namespace {

// A name part no other writer of this folder is likely to pick, checked by CREATE_NEW anyway.
std::wstring UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  return std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(seed) + L"-" +
         std::to_wstring(++counter);
}

}  // namespace

TTemporaryFile CreateTemporaryFile(const std::filesystem::path& folder, const std::string& prefix) {
  TTemporaryFile result;
  const std::filesystem::path start =
      folder / std::filesystem::path(std::u8string_view(
                   reinterpret_cast<const char8_t*>(prefix.data()), prefix.size()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path = start.wstring() + UniqueSuffix();
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      result.Error = WindowsErrorMessage(GetLastError());
      return result;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      DeleteFileW(path.c_str());
      result.Error = "não foi possível abrir o arquivo temporário";
      return result;
    }
    result.Stream = _fdopen(fd, "wb");
    if (result.Stream == nullptr) {
      _close(fd);
      DeleteFileW(path.c_str());
      result.Error = "não foi possível abrir o arquivo temporário";
      return result;
    }
    result.Path = path;
    return result;
  }
  result.Error = "nenhum nome livre para o arquivo temporário";
  return result;
}

bool SyncToDisk(std::FILE* stream) {
  if (std::fflush(stream) != 0) return false;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

std::string MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  return WindowsErrorMessage(GetLastError());
}

void RemoveFile(const std::filesystem::path& path) {
  DeleteFileW(path.c_str());
}

}  // namespace nrw::report
