// Windows: CreateFileW with CREATE_NEW for the fresh name, FlushFileBuffers for the disk, and
// ReplaceFileW for the replacement, which keeps the earlier file's attributes and security under
// the new content and the earlier file itself under a backup name; every path goes to the wide
// API, so any name works. Devices (NUL, CON, a pipe) are the targets written straight through.
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <random>

#include "nrw/report/file_replacement.h"
#include "nrw/rtl/system_error.h"
#include "nrw/rtl/windows_api.h"

namespace nrw::report {
namespace {

// The longest name of a folder's entry, in UTF-16 units.
constexpr size_t kMaxNameUnits = 255;
// The dots and the longest suffix UniqueSuffix makes.
constexpr size_t kTemporaryExtra = 2 + 32;

// A name part no other writer of this folder is likely to pick, checked by CREATE_NEW anyway.
std::wstring UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  return std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(seed) + L"-" +
         std::to_wstring(++counter);
}

// A handle that closes itself.
struct Handle {
  HANDLE Value = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (Value != INVALID_HANDLE_VALUE) CloseHandle(Value);
  }
};

std::FILE* StreamOf(HANDLE handle, std::string& error) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    error = "não foi possível abrir o arquivo";
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) {
    _close(fd);
    error = "não foi possível abrir o arquivo";
  }
  return stream;
}

// A name of `folder` no file has now, for the earlier file kept aside.
std::filesystem::path FreeName(const std::filesystem::path& folder,
                               const std::filesystem::path& name) {
  for (;;) {
    const std::wstring base = name.wstring().substr(0, kMaxNameUnits - kTemporaryExtra);
    const std::filesystem::path candidate = folder / (L"." + base + L"." + UniqueSuffix());
    if (GetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES) return candidate;
  }
}

}  // namespace

TTargetStatus TargetStatus(const std::filesystem::path& path) {
  TTargetStatus status;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      status.Error = WindowsErrorMessage(error);
    }
    return status;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status.Kind = TTargetKind::Folder;
    return status;
  }
  Handle file;
  file.Value = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (file.Value == INVALID_HANDLE_VALUE) {
    status.Kind = TTargetKind::Regular;
    status.Links = 1;
    return status;
  }
  switch (GetFileType(file.Value)) {
    case FILE_TYPE_CHAR:
    case FILE_TYPE_PIPE:
      status.Kind = TTargetKind::Stream;
      return status;
    case FILE_TYPE_DISK: {
      status.Kind = TTargetKind::Regular;
      BY_HANDLE_FILE_INFORMATION information{};
      status.Links =
          GetFileInformationByHandle(file.Value, &information) ? information.nNumberOfLinks : 1;
      return status;
    }
    default:
      status.Kind = TTargetKind::Other;
      return status;
  }
}

std::string FileIdentity(const std::filesystem::path& path) {
  Handle file;
  file.Value = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION information{};
  if (file.Value == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.Value, &information)) {
    return {};
  }
  return std::to_string(information.dwVolumeSerialNumber) + ":" +
         std::to_string(information.nFileIndexHigh) + ":" +
         std::to_string(information.nFileIndexLow);
}

bool NameFits(const std::filesystem::path& /*folder*/, const std::filesystem::path& name) {
  return name.wstring().size() <= kMaxNameUnits;
}

TTemporaryFile CreateTemporaryFile(const std::filesystem::path& folder,
                                   const std::filesystem::path& name,
                                   const std::filesystem::path& earlier) {
  TTemporaryFile result;
  const std::wstring base = name.wstring().substr(0, kMaxNameUnits - kTemporaryExtra);
  // The earlier file's attributes and security come with ReplaceFileW; a new file has the
  // folder's.
  (void)earlier;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path = folder / (L"." + base + L"." + UniqueSuffix());
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      result.NoSuchEntry = GetLastError() == ERROR_PATH_NOT_FOUND;
      result.Error = WindowsErrorMessage(GetLastError());
      return result;
    }
    result.Stream = StreamOf(handle, result.Error);
    if (result.Stream == nullptr) {
      DeleteFileW(path.c_str());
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

TReplacement ReplaceKeepingEarlier(const std::filesystem::path& from,
                                   const std::filesystem::path& to) {
  TReplacement result;
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return result;
  if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) {
    result.Error = WindowsErrorMessage(GetLastError());
    return result;
  }
  const std::filesystem::path earlier = FreeName(to.parent_path(), to.filename());
  if (!ReplaceFileW(to.c_str(), from.c_str(), earlier.c_str(),
                    REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                    nullptr)) {
    result.Error = WindowsErrorMessage(GetLastError());
    return result;
  }
  result.Earlier = earlier;
  return result;
}

std::string PutBack(const std::filesystem::path& earlier, const std::filesystem::path& to) {
  if (MoveFileExW(earlier.c_str(), to.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  return WindowsErrorMessage(GetLastError());
}

void RemoveFile(const std::filesystem::path& path) {
  DeleteFileW(path.c_str());
}

std::FILE* OpenWrittenThrough(const std::filesystem::path& path, std::string& error) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = WindowsErrorMessage(GetLastError());
    return nullptr;
  }
  return StreamOf(handle, error);
}

// Windows has no such signal: a closed pipe fails the write.
TBrokenPipeGuard::TBrokenPipeGuard() = default;
TBrokenPipeGuard::~TBrokenPipeGuard() = default;

}  // namespace nrw::report
