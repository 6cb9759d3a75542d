#include "nrw/report/atomic_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "nrw/report/file_replacement.h"
#include "nrw/rtl/c_file.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/fault_points.h"
#include "nrw/rtl/file_path.h"
#include "nrw/rtl/system_error.h"

namespace nrw {
namespace {

constexpr size_t kBufferSize = 1 << 16;

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// Where the content of a target written through waits for the commit.
std::filesystem::path WaitingFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path(".") : folder;
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path destination)
    : target_(report::InspectOutputTarget(destination)) {
  // A hidden sibling of the file: "relatorio.pdf" -> ".relatorio.pdf.XXXXXX".
  const report::TTemporaryFile temporary = report::CreateTemporaryFile(
      target_.WrittenThrough ? WaitingFolder() : FolderOf(target_.File), target_.File.filename(),
      target_.Exists ? target_.File : std::filesystem::path());
  if (temporary.Stream == nullptr) {
    throw Exception(fmt::format("Não foi possível criar o arquivo {}: {}",
                                PathToUtf8(target_.Named), temporary.Error));
  }
  temporary_ = temporary.Path;
  file_ = temporary.Stream;
  std::setvbuf(file_, nullptr, _IOFBF, kBufferSize);
}

AtomicFile::~AtomicFile() {
  if (file_ != nullptr) std::fclose(file_);
  try {
    if (published_ && !committed_) Retract();
  } catch (const std::exception&) {
    // The earlier file stays where it was kept: never removed while it is the only copy.
  }
  // A temporary file still under its own name: one never put in place, or the copy a target
  // written through was fed from.
  if (!temporary_.empty() && (!published_ || target_.WrittenThrough)) {
    report::RemoveFile(temporary_);
  }
}

void AtomicFile::RaiseWriteError() const {
  throw Exception(fmt::format("Erro ao gravar o arquivo {}: {}", PathToUtf8(target_.Named),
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
  // What is copied to a target written through need not reach the disk first.
  const bool flushed = target_.WrittenThrough ? std::fflush(file_) == 0 : report::SyncToDisk(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) RaiseWriteError();
  sealed_ = true;
}

void AtomicFile::CopyThrough() const {
  const report::TBrokenPipeGuard broken_pipe;
  std::string error;
  const CFilePtr out(report::OpenWrittenThrough(target_.File, error));
  if (!out) {
    throw Exception(
        fmt::format("Não foi possível gravar o arquivo {}: {}", PathToUtf8(target_.Named), error));
  }
  const CFilePtr in = OpenCFile(temporary_, "rb");
  if (!in) RaiseWriteError();
  char buffer[kBufferSize];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) {
    if (OutputWriteFaultInjected() || std::fwrite(buffer, 1, got, out.get()) != got) {
      RaiseWriteError();
    }
  }
  if (std::ferror(in.get()) != 0 || std::fflush(out.get()) != 0) RaiseWriteError();
}

void AtomicFile::Publish() {
  if (published_ || committed_) return;
  Seal();
  if (target_.WrittenThrough) {
    CopyThrough();
  } else {
    const report::TReplacement replacement =
        report::ReplaceKeepingEarlier(temporary_, target_.File);
    if (!replacement.Error.empty()) {
      throw Exception(fmt::format("Não foi possível gravar o arquivo {}: {}",
                                  PathToUtf8(target_.Named), replacement.Error));
    }
    earlier_ = replacement.Earlier;
  }
  published_ = true;
}

void AtomicFile::Retract() {
  if (!published_ || target_.WrittenThrough) return;
  published_ = false;
  if (earlier_.empty()) {
    report::RemoveFile(target_.File);
    temporary_.clear();
    return;
  }
  const std::string error = report::PutBack(earlier_, target_.File);
  temporary_.clear();
  if (!error.empty()) {
    throw Exception(fmt::format(
        "Não foi possível devolver o arquivo anterior {} a seu lugar ({}): ele ficou em {}",
        PathToUtf8(target_.Named), error, PathToUtf8(earlier_)));
  }
  earlier_.clear();
}

void AtomicFile::Settle() {
  if (!earlier_.empty()) report::RemoveFile(earlier_);
  earlier_.clear();
  committed_ = true;
}

void AtomicFile::Commit() {
  CommitTogether({this});
}

void CommitTogether(const std::vector<AtomicFile*>& files) {
  for (AtomicFile* file : files) file->Seal();
  std::vector<AtomicFile*> order;
  for (AtomicFile* file : files) {
    if (file->WrittenThrough()) order.push_back(file);
  }
  for (AtomicFile* file : files) {
    if (!file->WrittenThrough()) order.push_back(file);
  }
  size_t published = 0;
  try {
    for (; published < order.size(); ++published) order[published]->Publish();
  } catch (const std::exception& error) {
    std::string message = error.what();
    while (published > 0) {
      try {
        order[--published]->Retract();
      } catch (const std::exception& retract) {
        message += std::string("; ") + retract.what();
      }
    }
    throw Exception(message);
  }
  for (AtomicFile* file : order) file->Settle();
}

}  // namespace nrw
