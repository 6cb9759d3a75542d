#include "nrwhost/progress_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "nrw/report/file_replacement.h"
#include "nrw/rtl/file_path.h"
#include "nrw/rtl/system_error.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {

namespace {

[[noreturn]] void RaiseNotCreated(const std::filesystem::path& path, const std::string& why) {
  throw EUsage(
      fmt::format("não foi possível criar o arquivo de progresso {}: {}", PathToUtf8(path), why));
}

}  // namespace

TProgressFile::TProgressFile(const std::filesystem::path& path) {
  if (path.empty()) return;
  target_ = AsUsage([&] { return report::InspectOutputTarget(path); });
  std::string error;
  if (target_.WrittenThrough) {
    file_.reset(report::OpenWrittenThrough(target_.File, error));
    if (!file_) RaiseNotCreated(path, error);
    return;
  }
  const std::filesystem::path folder =
      target_.File.has_parent_path() ? target_.File.parent_path() : std::filesystem::path(".");
  const report::TTemporaryFile temporary = report::CreateTemporaryFile(
      folder, target_.File.filename(), target_.Exists ? target_.File : std::filesystem::path());
  if (temporary.Stream == nullptr) RaiseNotCreated(path, temporary.Error);
  std::fclose(temporary.Stream);
  const report::TReplacement replacement =
      report::ReplaceKeepingEarlier(temporary.Path, target_.File);
  if (!replacement.Error.empty()) {
    report::RemoveFile(temporary.Path);
    RaiseNotCreated(path, replacement.Error);
  }
  placed_ = true;
  earlier_ = replacement.Earlier;
  file_ = OpenCFile(target_.File, "ab");
  if (!file_) RaiseNotCreated(path, SysErrorMessage(errno));
}

TProgressFile::~TProgressFile() {
  file_.reset();
  if (!placed_) return;
  if (earlier_.empty()) {
    report::RemoveFile(target_.File);
  } else {
    report::PutBack(earlier_, target_.File);
  }
}

namespace {
constexpr auto kWritingInterval = std::chrono::milliseconds(200);
}

void TProgressFile::Update(int done, int total) {
  last_ = {done, total, 0, 0};
  Write(last_);
}

void TProgressFile::Writing(int written, int pages) {
  const auto now = std::chrono::steady_clock::now();
  if (written != 0 && written != pages && now - written_at_ < kWritingInterval) return;
  written_at_ = now;
  last_.Written = written;
  last_.Pages = pages;
  Write(last_);
}

void TProgressFile::Write(const TProgress& progress) {
  if (!file_) return;
  const std::string line = progress.Pages == 0
                               ? fmt::format("{} {}\n", progress.Done, progress.Total)
                               : fmt::format("{} {} {} {}\n", progress.Done, progress.Total,
                                             progress.Written, progress.Pages);
  std::fputs(line.c_str(), file_.get());
  std::fflush(file_.get());
}

void TProgressFile::Keep() {
  if (!earlier_.empty()) report::RemoveFile(earlier_);
  placed_ = false;
  earlier_.clear();
}

TProgress ReadProgressFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  TProgress last;
  for (std::string line; std::getline(in, line);) {
    if (in.eof()) break;  // a line still being written
    std::istringstream fields(line);
    TProgress progress;
    if (!(fields >> progress.Done >> progress.Total)) continue;
    if (!(fields >> progress.Written >> progress.Pages)) progress.Written = progress.Pages = 0;
    last = progress;
  }
  return last;
}

}  // namespace nrw::nrwhost
