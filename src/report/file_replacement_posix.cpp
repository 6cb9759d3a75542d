// POSIX: mkstemp for the fresh name, fsync for the disk, and renameat2 for the replacement: an
// exchange of the two names, so that the earlier file stays whole under the temporary name until
// it is dropped or exchanged back. A file system without exchanges (some network ones) moves the
// earlier file aside first, which leaves its name empty for an instant.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "nrw/report/file_replacement.h"
#include "nrw/rtl/system_error.h"

namespace nrw::report {
namespace {

// mkstemp's suffix and the dots around the name: "." + name + "." + "XXXXXX".
constexpr size_t kTemporaryExtra = 8;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file this process's output or errors go to, when the path names it (/dev/stdout, or the
// file a shell redirected them to): written through that output, never replaced under it.
int OwnOutputNamed(const struct stat& file) {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat own {};
    if (::fstat(fd, &own) == 0 && SameFile(own, file)) return fd;
  }
  return -1;
}

size_t MaxNameBytes(const std::filesystem::path& folder) {
  const long max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<size_t>(max) : NAME_MAX;
}

// At most `bytes` bytes of the UTF-8 text, never cutting a character.
std::string Utf8Prefix(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void TakeModeAndOwner(int fd, const std::filesystem::path& earlier) {
  struct stat file {};
  if (earlier.empty() || ::stat(earlier.c_str(), &file) != 0) {
    // mkstemp creates the file readable by its owner only; a new output file gets the usual
    // mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return;
  }
  // The owner first: a change of owner clears the set-id bits that the mode then restores. A
  // process that may not give the file away keeps at least its group where it belongs to it.
  if (::fchown(fd, file.st_uid, file.st_gid) != 0) {
    [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), file.st_gid);
  }
  ::fchmod(fd, file.st_mode & 07777);
}

}  // namespace

TTargetStatus TargetStatus(const std::filesystem::path& path) {
  TTargetStatus status;
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) {
    if (errno != ENOENT) status.Error = SysErrorMessage(errno);
    return status;
  }
  if (S_ISDIR(file.st_mode)) {
    status.Kind = TTargetKind::Folder;
  } else if (S_ISREG(file.st_mode)) {
    status.Kind = OwnOutputNamed(file) >= 0 ? TTargetKind::Stream : TTargetKind::Regular;
    status.Links = static_cast<unsigned>(file.st_nlink);
  } else if (S_ISCHR(file.st_mode) || S_ISFIFO(file.st_mode)) {
    status.Kind = TTargetKind::Stream;
    if (::access(path.c_str(), W_OK) != 0) status.Error = SysErrorMessage(errno);
  } else {
    status.Kind = TTargetKind::Other;
  }
  return status;
}

std::string FileIdentity(const std::filesystem::path& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return {};
  return std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino);
}

bool NameFits(const std::filesystem::path& folder, const std::filesystem::path& name) {
  return name.native().size() <= MaxNameBytes(folder);
}

TTemporaryFile CreateTemporaryFile(const std::filesystem::path& folder,
                                   const std::filesystem::path& name,
                                   const std::filesystem::path& earlier) {
  TTemporaryFile result;
  const size_t room = MaxNameBytes(folder) - kTemporaryExtra;
  const std::string pattern =
      (folder / ("." + Utf8Prefix(name.native(), room) + ".XXXXXX")).native();
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    result.NoSuchEntry = errno == ENOENT;
    result.Error = SysErrorMessage(errno);
    return result;
  }
  TakeModeAndOwner(fd, earlier);
  result.Stream = ::fdopen(fd, "wb");
  if (result.Stream == nullptr) {
    result.Error = SysErrorMessage(errno);
    ::close(fd);
    std::remove(temporary.data());
    return result;
  }
  result.Path = temporary.data();
  return result;
}

bool SyncToDisk(std::FILE* stream) {
  return std::fflush(stream) == 0 && ::fsync(::fileno(stream)) == 0;
}

TReplacement ReplaceKeepingEarlier(const std::filesystem::path& from,
                                   const std::filesystem::path& to) {
  TReplacement result;
  // A new name first: nothing to keep, and a file made meanwhile is not lost.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return result;
  }
  if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) {
    result.Error = SysErrorMessage(errno);
    return result;
  }
  if (errno == EEXIST) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
      // Whatever took the name since it was looked at (a folder) goes back: only a file is
      // replaced.
      struct stat earlier {};
      if (::lstat(from.c_str(), &earlier) == 0 && !S_ISREG(earlier.st_mode)) {
        ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
        result.Error = S_ISDIR(earlier.st_mode) ? SysErrorMessage(EISDIR)
                                                : "o caminho não é mais um arquivo comum";
        return result;
      }
      result.Earlier = from;
      return result;
    }
    if (errno != EINVAL && errno != ENOSYS) {
      result.Error = SysErrorMessage(errno);
      return result;
    }
  }
  // No exchange here: the earlier file moves aside to a fresh name of its own, then the new one
  // takes its place.
  struct stat file {};
  if (::lstat(to.c_str(), &file) != 0) {
    if (std::rename(from.c_str(), to.c_str()) != 0) result.Error = SysErrorMessage(errno);
    return result;
  }
  TTemporaryFile aside = CreateTemporaryFile(to.parent_path(), to.filename(), {});
  if (aside.Stream == nullptr) {
    result.Error = aside.Error;
    return result;
  }
  std::fclose(aside.Stream);
  if (std::rename(to.c_str(), aside.Path.c_str()) != 0) {
    result.Error = SysErrorMessage(errno);
    std::remove(aside.Path.c_str());
    return result;
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    result.Error = SysErrorMessage(errno);
    std::rename(aside.Path.c_str(), to.c_str());
    return result;
  }
  result.Earlier = aside.Path;
  return result;
}

std::string PutBack(const std::filesystem::path& earlier, const std::filesystem::path& to) {
  if (std::rename(earlier.c_str(), to.c_str()) == 0) return {};
  return SysErrorMessage(errno);
}

void RemoveFile(const std::filesystem::path& path) {
  std::remove(path.c_str());
}

std::FILE* OpenWrittenThrough(const std::filesystem::path& path, std::string& error) {
  struct stat file {};
  int fd = -1;
  if (::stat(path.c_str(), &file) == 0 && OwnOutputNamed(file) >= 0) {
    // The output's own open file, at its own position: what this process writes after it
    // follows it instead of overwriting it.
    fd = ::dup(OwnOutputNamed(file));
  } else {
    fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  }
  if (fd < 0) {
    error = SysErrorMessage(errno);
    return nullptr;
  }
  std::FILE* stream = ::fdopen(fd, "wb");
  if (stream == nullptr) {
    error = SysErrorMessage(errno);
    ::close(fd);
  }
  return stream;
}

TBrokenPipeGuard::TBrokenPipeGuard() {
  previous_ = reinterpret_cast<void*>(::signal(SIGPIPE, SIG_IGN));
}

TBrokenPipeGuard::~TBrokenPipeGuard() {
  ::signal(SIGPIPE, reinterpret_cast<sighandler_t>(previous_));
}

}  // namespace nrw::report
