#include "report/atomic_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "host/exceptions.h"
#include "host/file_path.h"
#include "host/system_error.h"
#include "report/file_replacement.h"
#include "rtl/fault_points.h"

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
  const report::TTemporaryFile temporary = report::CreateTemporaryFile(
      FolderOf(destination_), "." + PathToUtf8(destination_.filename()) + ".");
  if (temporary.Stream == nullptr) {
    throw Exception(fmt::format("Não foi possível criar o arquivo {}: {}", PathToUtf8(destination_),
                                temporary.Error));
  }
  temporary_ = temporary.Path;
  file_ = temporary.Stream;
  std::setvbuf(file_, nullptr, _IOFBF, kBufferSize);
}

AtomicFile::~AtomicFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) report::RemoveFile(temporary_);
}

void AtomicFile::RaiseWriteError() const {
  throw Exception(fmt::format("Erro ao gravar o arquivo {}: {}", PathToUtf8(destination_),
                              SysErrorMessage(errno)));
}

void AtomicFile::Write(std::string_view bytes) {
  Write(bytes.data(), bytes.size());
}

void AtomicFile::Write(const void* data, size_t size) {
  if (file_ == nullptr) RaiseWriteError();
  if (size == 0) return;
  if (OutputWriteFaultInjected() || std::fwrite(data, 1, size, file_) != size) RaiseWriteError();
}

void AtomicFile::Flush() {
  if (file_ != nullptr && (OutputWriteFaultInjected() || std::fflush(file_) != 0))
    RaiseWriteError();
}

void AtomicFile::Seal() {
  if (sealed_ || committed_) return;
  if (file_ == nullptr || OutputWriteFaultInjected()) RaiseWriteError();
  const bool flushed = report::SyncToDisk(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) RaiseWriteError();
  sealed_ = true;
}

void AtomicFile::Commit() {
  if (committed_) return;
  Seal();
  const std::string error = report::MoveIntoPlace(temporary_, destination_);
  if (!error.empty()) {
    throw Exception(
        fmt::format("Não foi possível gravar o arquivo {}: {}", PathToUtf8(destination_), error));
  }
  committed_ = true;
}

}  // namespace nrw
