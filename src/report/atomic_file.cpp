#include "report/atomic_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "host/exceptions.h"
#include "host/system_error.h"

namespace nrw {
namespace {

constexpr size_t kBufferSize = 1 << 16;

std::filesystem::path FolderOf(const std::filesystem::path& destination) {
  const std::filesystem::path folder = destination.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path destination) : destination_(std::move(destination)) {
  // A hidden sibling of the destination: "relatorio.pdf" -> ".relatorio.pdf.XXXXXX".
  std::string hidden(".");
  hidden += destination_.filename().string();
  hidden += ".XXXXXX";
  const std::string pattern = (FolderOf(destination_) / hidden).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    const int error = errno;
    // The file itself is new: a missing entry is the folder.
    const std::string cause =
        error == ENOENT ? fmt::format("a pasta {} não existe", FolderOf(destination_).string())
                        : SysErrorMessage(error);
    throw Exception(
        fmt::format("Não foi possível criar o arquivo {}: {}", destination_.string(), cause));
  }
  temporary_ = name.data();
  // mkstemp creates the file readable by its owner only; an output file gets the usual mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    std::remove(temporary_.c_str());
    throw Exception(fmt::format("Não foi possível criar o arquivo {}: {}", destination_.string(),
                                SysErrorMessage(error)));
  }
  std::setvbuf(file_, nullptr, _IOFBF, kBufferSize);
}

AtomicFile::~AtomicFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) std::remove(temporary_.c_str());
}

void AtomicFile::RaiseWriteError() const {
  throw Exception(fmt::format("Erro ao gravar o arquivo {}: {}", destination_.string(),
                              SysErrorMessage(errno)));
}

void AtomicFile::Write(std::string_view bytes) {
  Write(bytes.data(), bytes.size());
}

void AtomicFile::Write(const void* data, size_t size) {
  if (file_ == nullptr) RaiseWriteError();
  if (size != 0 && std::fwrite(data, 1, size, file_) != size) RaiseWriteError();
}

void AtomicFile::Flush() {
  if (file_ != nullptr && std::fflush(file_) != 0) RaiseWriteError();
}

void AtomicFile::Seal() {
  if (sealed_ || committed_) return;
  if (file_ == nullptr) RaiseWriteError();
  const bool flushed = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) RaiseWriteError();
  sealed_ = true;
}

void AtomicFile::Commit() {
  if (committed_) return;
  Seal();
  if (std::rename(temporary_.c_str(), destination_.c_str()) != 0) {
    throw Exception(fmt::format("Não foi possível gravar o arquivo {}: {}", destination_.string(),
                                SysErrorMessage(errno)));
  }
  committed_ = true;
}

}  // namespace nrw
