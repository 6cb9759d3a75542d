#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/system_error.h"
#include "report/file_replacement.h"

namespace nrw::report {

TTemporaryFile CreateTemporaryFile(const std::filesystem::path& folder, const std::string& prefix) {
  TTemporaryFile result;
  const std::string pattern = (folder / (prefix + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    const int error = errno;
    // The file itself is new: a missing entry is the folder.
    result.Error =
        error == ENOENT ? "a pasta " + folder.string() + " não existe" : SysErrorMessage(error);
    return result;
  }
  // mkstemp creates the file readable by its owner only; an output file gets the usual mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  result.Stream = ::fdopen(fd, "wb");
  if (result.Stream == nullptr) {
    result.Error = SysErrorMessage(errno);
    ::close(fd);
    std::remove(name.data());
    return result;
  }
  result.Path = name.data();
  return result;
}

bool SyncToDisk(std::FILE* stream) {
  return std::fflush(stream) == 0 && ::fsync(::fileno(stream)) == 0;
}

std::string MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return SysErrorMessage(errno);
}

void RemoveFile(const std::filesystem::path& path) {
  std::remove(path.c_str());
}

}  // namespace nrw::report
