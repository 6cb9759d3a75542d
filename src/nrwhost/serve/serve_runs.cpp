#include "nrwhost/serve/serve_runs.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "nrwhost/progress_file.h"
#include "nrwhost/serve/child_process.h"
#include "nrwhost/serve/serve_token.h"

namespace nrw::nrwhost {

using Clock = std::chrono::steady_clock;

struct TRunQueue::Run {
  TRunStatus Status;
  TRunRequest Request;
  uint64_t Order = 0;
  uintmax_t Bytes = 0;  // its files, once it ended well
  std::unique_ptr<TChildProcess> Child;
  bool CancelAsked = false;
  Clock::time_point KillAt;
  Clock::time_point Ended;
};

namespace {

constexpr auto kSupervisorTick = std::chrono::milliseconds(50);
constexpr const char* kOutputFile = "saida.txt";
constexpr const char* kErrorFile = "erros.txt";
constexpr const char* kProgressFile = "progresso.txt";
constexpr std::string_view kHostPrefix = "nrwhost: ";
constexpr std::string_view kWarningPrefix = "nrwhost: aviso: ";

// A folder only its owner can enter, created here (never one that was there before).
void MakePrivateFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0) {
    throw std::system_error(errno, std::generic_category(),
                            fmt::format("não foi possível criar a pasta {}", folder.string()));
  }
}

std::vector<std::string> LinesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> WarningsIn(const std::vector<std::string>& errors) {
  std::vector<std::string> warnings;
  for (const std::string& line : errors) {
    if (line.starts_with(kWarningPrefix)) warnings.push_back(line.substr(kHostPrefix.size()));
  }
  return warnings;
}

// The report's message as `run` printed it: its last line that is no warning.
std::string FailureMessage(const std::vector<std::string>& errors, const TChildExit& exit) {
  for (auto line = errors.rbegin(); line != errors.rend(); ++line) {
    if (line->starts_with(kHostPrefix) && !line->starts_with(kWarningPrefix)) {
      return line->substr(kHostPrefix.size());
    }
  }
  if (exit.Signal != 0) {
    return fmt::format("A impressão terminou de repente (sinal {}: {}).", exit.Signal,
                       ::strsignal(exit.Signal));
  }
  if (exit.Status == 127) return "Não foi possível iniciar o nrwhost para a impressão.";
  return fmt::format("A impressão terminou com o status {} sem mensagem.", exit.Status);
}

// "Relatório gravado em /tmp/.../relatorio.pdf (12 páginas)." -> 12.
int PagesIn(const std::vector<std::string>& output, std::string_view file_name) {
  const std::string marker = fmt::format("{} (", file_name);
  for (const std::string& line : output) {
    const size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    return std::atoi(line.c_str() + at + marker.size());
  }
  return 0;
}

void RemoveFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

uintmax_t FolderBytes(const std::filesystem::path& folder) {
  uintmax_t bytes = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const uintmax_t size = entry.is_regular_file(error) ? entry.file_size(error) : 0;
    if (!error) bytes += size;
  }
  return bytes;
}

bool Finished(TRunState state) {
  return state == TRunState::Done || state == TRunState::Failed || state == TRunState::Canceled;
}

}  // namespace

TRunQueue::TRunQueue(TRunQueueSettings settings) : settings_(std::move(settings)) {
  MakePrivateFolder(settings_.Folder);
  supervisor_ = std::thread([this] { Supervise(); });
}

TRunQueue::~TRunQueue() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  supervisor_.join();
  // The runs still going end as a cancelled run does, then are killed with their objects.
  const auto deadline = Clock::now() + settings_.CancelGrace;
  for (auto& [id, run] : runs_) {
    if (run->Child) run->Child->Interrupt();
  }
  for (auto& [id, run] : runs_) {
    while (run->Child && !run->Child->Poll() && Clock::now() < deadline) {
      std::this_thread::sleep_for(kSupervisorTick);
    }
  }
  runs_.clear();
  RemoveFolder(settings_.Folder);
}

const char* TRunQueue::FileName(TRunFile file) {
  switch (file) {
    case TRunFile::Pdf:
      return "relatorio.pdf";
    case TRunFile::Text:
      return "relatorio.txt";
    case TRunFile::Sheet:
      return "relatorio.xlsx";
    case TRunFile::Trace:
      return "chamadas.jsonl";
  }
  return "";
}

std::filesystem::path TRunQueue::FolderOf(const std::string& id) const {
  return settings_.Folder / id;
}

std::string TRunQueue::Submit(TRunRequest request) {
  const std::lock_guard lock(mutex_);
  if (static_cast<int>(waiting_.size()) >= settings_.MaxWaiting) {
    throw ERunQueueFull(fmt::format(
        "Há {} impressões esperando a vez; tente de novo quando uma terminar.", waiting_.size()));
  }
  std::string id = RandomToken();
  while (runs_.contains(id)) id = RandomToken();
  MakePrivateFolder(FolderOf(id));
  auto run = std::make_unique<Run>();
  run->Status.Id = id;
  run->Status.Description = request.Description;
  run->Request = std::move(request);
  run->Order = ++submitted_;
  runs_.emplace(id, std::move(run));
  waiting_.push_back(id);
  StartWaiting();
  wake_.notify_all();
  return id;
}

std::optional<TRunStatus> TRunQueue::Status(const std::string& id) const {
  const std::lock_guard lock(mutex_);
  const auto found = runs_.find(id);
  if (found == runs_.end()) return std::nullopt;
  return StatusOf(*found->second);
}

TRunStatus TRunQueue::StatusOf(const Run& run) const {
  TRunStatus status = run.Status;
  if (status.State == TRunState::Running) {
    const TProgress progress = ReadProgressFile(FolderOf(status.Id) / kProgressFile);
    status.Done = progress.Done;
    status.Total = progress.Total;
    status.Written = progress.Written;
    status.ToWrite = progress.Pages;
  }
  return status;
}

std::vector<TRunStatus> TRunQueue::SessionRuns(const std::string& session) const {
  const std::lock_guard lock(mutex_);
  std::vector<const Run*> runs;
  for (const auto& [id, run] : runs_) {
    if (!session.empty() && run->Request.Session == session) runs.push_back(run.get());
  }
  std::sort(runs.begin(), runs.end(),
            [](const Run* a, const Run* b) { return a->Order < b->Order; });
  std::vector<TRunStatus> statuses;
  for (const Run* run : runs) statuses.push_back(StatusOf(*run));
  return statuses;
}

bool TRunQueue::Cancel(const std::string& id) {
  const std::lock_guard lock(mutex_);
  const auto found = runs_.find(id);
  if (found == runs_.end()) return false;
  Run& run = *found->second;
  if (Finished(run.Status.State) || run.CancelAsked) return true;
  run.CancelAsked = true;
  if (run.Status.State == TRunState::Waiting) {
    std::erase(waiting_, id);
    Conclude(run);
    return true;
  }
  run.Child->Interrupt();
  run.KillAt = Clock::now() + settings_.CancelGrace;
  wake_.notify_all();
  return true;
}

std::optional<std::filesystem::path> TRunQueue::File(const std::string& id, TRunFile file) const {
  const std::lock_guard lock(mutex_);
  const auto found = runs_.find(id);
  if (found == runs_.end() || found->second->Status.State != TRunState::Done) return std::nullopt;
  const std::vector<TRunFile>& files = found->second->Status.Files;
  if (std::find(files.begin(), files.end(), file) == files.end()) return std::nullopt;
  return FolderOf(id) / FileName(file);
}

void TRunQueue::Supervise() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    CheckRunning();
    StartWaiting();
    RemoveExpired();
    KeepWithinBytes();
    wake_.wait_for(lock, kSupervisorTick);
  }
}

void TRunQueue::StartWaiting() {
  int running = static_cast<int>(std::count_if(runs_.begin(), runs_.end(), [](const auto& entry) {
    return entry.second->Status.State == TRunState::Running;
  }));
  while (running < settings_.MaxRunning && !waiting_.empty() && !stopping_) {
    Run& run = *runs_.at(waiting_.front());
    waiting_.erase(waiting_.begin());
    const std::filesystem::path folder = FolderOf(run.Status.Id);
    std::vector<std::string> arguments{"run"};
    arguments.insert(arguments.end(), run.Request.Arguments.begin(), run.Request.Arguments.end());
    for (const TRunFile file : {TRunFile::Pdf, TRunFile::Text, TRunFile::Sheet}) {
      arguments.insert(arguments.end(), {"--out", (folder / FileName(file)).string()});
    }
    if (run.Request.Trace) {
      arguments.insert(arguments.end(), {"--trace", (folder / FileName(TRunFile::Trace)).string()});
    }
    arguments.insert(arguments.end(), {"--progress-file", (folder / kProgressFile).string()});
    try {
      run.Child = std::make_unique<TChildProcess>(settings_.Program, arguments,
                                                  folder / kOutputFile, folder / kErrorFile);
      run.Status.State = TRunState::Running;
      ++running;
    } catch (const std::exception& error) {
      run.Status.State = TRunState::Failed;
      run.Status.Message = fmt::format("Não foi possível iniciar a impressão: {}", error.what());
      run.Ended = Clock::now();
      RemoveFolder(folder);
    }
  }
}

void TRunQueue::CheckRunning() {
  const auto now = Clock::now();
  for (auto& [id, run] : runs_) {
    if (!run->Child) continue;
    if (run->Child->Poll()) {
      Conclude(*run);
    } else if (run->CancelAsked && now >= run->KillAt) {
      run->Child->Kill();
    }
  }
}

void TRunQueue::Conclude(Run& run) {
  const std::filesystem::path folder = FolderOf(run.Status.Id);
  TRunStatus& status = run.Status;
  const TChildExit exit =
      run.Child ? run.Child->Poll().value_or(TChildExit{-1, 0}) : TChildExit{-1, 0};
  run.Child.reset();
  run.Ended = Clock::now();
  const TProgress progress = ReadProgressFile(folder / kProgressFile);
  status.Done = progress.Done;
  status.Total = progress.Total;
  status.Written = progress.Written;
  status.ToWrite = progress.Pages;
  if (run.CancelAsked) {
    status.State = TRunState::Canceled;
    status.Message = "Impressão cancelada.";
    RemoveFolder(folder);
    return;
  }
  const std::vector<std::string> output = LinesOf(folder / kOutputFile);
  const std::vector<std::string> errors = LinesOf(folder / kErrorFile);
  status.Warnings = WarningsIn(errors);
  if (exit.Signal == 0 && exit.Status == 0) {
    status.State = TRunState::Done;
    status.Summary = output.empty() ? std::string() : output.back();
    status.Pages = PagesIn(output, FileName(TRunFile::Pdf));
    for (const TRunFile file : kRunFiles) {
      if (std::filesystem::is_regular_file(folder / FileName(file))) status.Files.push_back(file);
    }
    run.Bytes = FolderBytes(folder);
    return;
  }
  status.State = TRunState::Failed;
  status.Message = FailureMessage(errors, exit);
  RemoveFolder(folder);
}

void TRunQueue::KeepWithinBytes() {
  std::vector<Run*> kept;
  uintmax_t bytes = 0;
  for (auto& [id, run] : runs_) {
    if (run->Status.State != TRunState::Done) continue;
    kept.push_back(run.get());
    bytes += run->Bytes;
  }
  std::sort(kept.begin(), kept.end(), [](const Run* a, const Run* b) {
    return std::tie(a->Ended, a->Order) < std::tie(b->Ended, b->Order);
  });
  for (size_t i = 0; bytes > settings_.KeepBytes && i + 1 < kept.size(); ++i) {
    bytes -= kept[i]->Bytes;
    const std::string id = kept[i]->Status.Id;
    RemoveFolder(FolderOf(id));
    runs_.erase(id);
  }
}

void TRunQueue::RemoveExpired() {
  const auto now = Clock::now();
  for (auto entry = runs_.begin(); entry != runs_.end();) {
    const Run& run = *entry->second;
    if (Finished(run.Status.State) && now - run.Ended >= settings_.Keep) {
      RemoveFolder(FolderOf(entry->first));
      entry = runs_.erase(entry);
    } else {
      ++entry;
    }
  }
}

}  // namespace nrw::nrwhost
