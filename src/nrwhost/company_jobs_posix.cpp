#include "nrwhost/company_jobs.h"

#include <fmt/format.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "nrw/data/postgresql_connection.h"
#include "nrw/rtl/low_memory.h"
#include "nrw/rtl/system_error.h"
#include "nrw/services/dm_power_param.h"
#include "nrwhost/companies.h"
#include "nrwhost/database_session.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {

// A folder of the temporary directory for the companies' pages, removed with everything in it.
class TScratchFolder {
 public:
  TScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nrwhost-jobs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw EReportFailed(fmt::format("Não foi possível criar a pasta temporária {}: {}", pattern,
                                      SysErrorMessage(errno)));
    }
    path_ = pattern;
  }
  ~TScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  std::filesystem::path Pages(size_t company) const {
    return path_ / fmt::format("paginas-{}", company);
  }
  std::filesystem::path Error(size_t company) const {
    return path_ / fmt::format("erro-{}", company);
  }

 private:
  std::filesystem::path path_;
};

namespace {

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a worker process does: print one company into its pages file. Never returns.
[[noreturn]] void PrintCompany(const TCompanyJobs& jobs, const report::TReportTemplate& tmpl,
                               const std::optional<TSharedSnapshot>& snapshot, int64_t company,
                               const std::filesystem::path& pages,
                               const std::filesystem::path& error) {
  int status = 0;
  try {
    // The host's connection stays the host's: a connection is never used across a fork.
    const TDatabaseSession database(jobs.Database, true, snapshot ? &*snapshot : nullptr);
    const auto empresas = CompaniesOf({company});
    TReportEngineSettings settings;
    settings.KeepPages = pages;
    settings.KeepText = jobs.Text;
    settings.Emissao = jobs.Emissao;
    settings.LookupCompany = [](int codigo) { return LookupCompany(codigo); };
    const auto engine = MakeLow<TReportEngine>(tmpl, *empresas, settings);
    for (const TDialogValue& value : jobs.Values) SetDialogValue(engine->GetParams(), value);
    SetUsaFireDACPadrao(jobs.FireDAC);
    jobs.Plugin.Imprimir(AddressToInt32(static_cast<TnrwReport*>(engine.get())));
    engine->Finish();
    if (!jobs.Records) {
      std::error_code ignored;  // the host's scratch folder goes anyway
      std::filesystem::remove(pages, ignored);
    }
  } catch (const std::exception& failure) {
    std::ofstream(error, std::ios::binary) << failure.what();
    status = 1;
  } catch (...) {
    std::ofstream(error, std::ios::binary) << "O relatório falhou com um erro desconhecido.";
    status = 1;
  }
  // The host's objects are the host's to end: the worker leaves without running their
  // destructors or flushing the host's streams.
  ::_exit(status);
}

// Waits for a byte on the gate `fd`: a worker forked ahead starts once the host lets it go. Never
// returns when the gate closes without one (the host is gone, or stopped the run).
void AwaitGate(int fd) {
  char go = 0;
  ssize_t read = 0;
  while ((read = ::read(fd, &go, 1)) < 0 && errno == EINTR) {
  }
  if (read != 1) ::_exit(1);
  ::close(fd);
}

// The host's child processes of a run, by process id: the workers with the position of their
// company, each either printing or forked ahead and waiting at its gate (one end of a socket pair
// the host keeps) to be let go, and the watch of the host's work beside them (TBesideWork).
class TWorkers {
 public:
  // Children still there when the run stops (a failure, or an error of the host) are stopped.
  ~TWorkers() {
    for (const auto& [pid, child] : children_) ::kill(pid, SIGKILL);
    for (const auto& [pid, child] : children_) {
      if (child.Gate >= 0) ::close(child.Gate);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  TWorkers() = default;
  TWorkers(const TWorkers&) = delete;
  TWorkers& operator=(const TWorkers&) = delete;

  // Forks a child that runs `body` (which never returns); `gated`: it waits to be let go
  // (Release) before it runs it. The child keeps no gate but its own.
  template <class Body>
  void Fork(std::optional<size_t> company, bool gated, const std::string& failure, Body&& body) {
    int gate[2] = {-1, -1};
    if (gated && ::socketpair(AF_UNIX, SOCK_STREAM, 0, gate) != 0) {
      throw EReportFailed(fmt::format("{}: {}", failure, SysErrorMessage(errno)));
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
      const int error = errno;
      if (gated) {
        ::close(gate[0]);
        ::close(gate[1]);
      }
      throw EReportFailed(fmt::format("{}: {}", failure, SysErrorMessage(error)));
    }
    if (pid == 0) {
      for (const auto& [other, child] : children_) {
        if (child.Gate >= 0) ::close(child.Gate);
      }
      if (gated) {
        ::close(gate[1]);
        AwaitGate(gate[0]);
      }
      body();
    }
    if (gated) ::close(gate[0]);
    children_[pid] = {company, gated ? gate[1] : -1};
    if (company && !gated) ++printing_;
  }

  // Lets the waiting worker of the first company go; false when none waits.
  bool Release() {
    auto first = children_.end();
    for (auto at = children_.begin(); at != children_.end(); ++at) {
      if (at->second.Gate >= 0 &&
          (first == children_.end() || at->second.Company < first->second.Company)) {
        first = at;
      }
    }
    if (first == children_.end()) return false;
    const char go = 1;
    // A worker that is gone cannot be let go (and is no reason for a SIGPIPE): its end, reaped,
    // says how it went.
    while (::send(first->second.Gate, &go, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
    ::close(first->second.Gate);
    first->second.Gate = -1;
    ++printing_;
    return true;
  }

  size_t Printing() const { return printing_; }
  bool Empty() const { return children_.empty(); }

  // Stops the workers of the companies after `company`, waiting or printing.
  void StopAfter(size_t company) {
    for (const auto& [pid, child] : children_) {
      if (child.Company && *child.Company > company) ::kill(pid, SIGKILL);
    }
  }

  struct TEnd {
    std::optional<size_t> Company;  // none: the watch of the work beside
    bool Failed;
    std::string Signal;  // how it ended when not by exiting
  };
  // Waits for one child to end.
  TEnd Reap() {
    while (true) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, 0);
      if (pid < 0) {
        if (errno == EINTR) continue;
        throw EReportFailed(
            fmt::format("Erro ao aguardar os processos das empresas: {}", SysErrorMessage(errno)));
      }
      const auto found = children_.find(pid);
      if (found == children_.end()) continue;  // not one of ours
      const TChild child = found->second;
      children_.erase(found);
      if (child.Gate >= 0) {
        ::close(child.Gate);
      } else if (child.Company) {
        --printing_;
      }
      if (WIFEXITED(status)) return {child.Company, WEXITSTATUS(status) != 0, {}};
      return {child.Company, true,
              WIFSIGNALED(status) ? std::string(::strsignal(WTERMSIG(status))) : "?"};
    }
  }

 private:
  struct TChild {
    std::optional<size_t> Company;
    int Gate = -1;  // while it waits to be let go
  };
  std::map<pid_t, TChild> children_;
  size_t printing_ = 0;
};

// The host's own work beside the workers (TCompanyJobs::WhileTheFirstPrint) on a thread of the
// host's. No worker may be forked meanwhile (a child of a process with threads may find a lock
// held for good), so the workers to come are forked ahead and let go as slots free. A child
// forked before the thread, the watch, ends when the work does: its end wakes the host's wait
// for the workers, so that a failure there stops them at once.
class TBesideWork {
 public:
  TBesideWork(const std::function<void()>& work, TWorkers& workers) {
    int ends[2];
    if (::pipe(ends) != 0) {
      throw EReportFailed(
          fmt::format("Não foi possível iniciar a verificação ao lado das empresas: {}",
                      SysErrorMessage(errno)));
    }
    try {
      workers.Fork(std::nullopt, false,
                   "Não foi possível iniciar a verificação ao lado das empresas", [&] {
                     ::close(ends[1]);
                     char ignored = 0;
                     while (::read(ends[0], &ignored, 1) < 0 && errno == EINTR) {
                     }
                     ::_exit(0);
                   });
    } catch (...) {
      ::close(ends[0]);
      ::close(ends[1]);
      throw;
    }
    ::close(ends[0]);
    thread_ = std::thread([this, &work, done = ends[1]] {
      try {
        work();
      } catch (...) {
        failure_ = std::current_exception();
      }
      ::close(done);
    });
  }
  ~TBesideWork() {
    if (thread_.joinable()) thread_.join();
  }
  TBesideWork(const TBesideWork&) = delete;
  TBesideWork& operator=(const TBesideWork&) = delete;

  // Once the watch has ended: waits for the thread, raises what the work raised.
  void Finish() {
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::exception_ptr failure_;
  std::thread thread_;  // last: started once the rest is made
};

}  // namespace

bool CompanyJobsAvailable() {
  return true;
}

std::shared_ptr<const TScratchFolder> PrintCompaniesInJobs(const TCompanyJobs& jobs,
                                                           const std::vector<int64_t>& companies,
                                                           TReportEngine& joined) {
  const auto folder = std::make_shared<const TScratchFolder>();
  const TScratchFolder& scratch = *folder;
  const report::TReportTemplate& tmpl = joined.Template();
  const size_t at_once = static_cast<size_t>(std::max(jobs.Jobs, 1));
  const size_t count = companies.size();

  // On a server every worker reads the host's snapshot, kept by the host's connection (the
  // session's, the default) until the last worker has ended.
  std::optional<TSharedSnapshot> snapshot;
  if (TPostgreSQLConnection* server = AsPostgreSQL(DefaultConnection())) {
    snapshot = server->ShareSnapshot();
  }

  TWorkers workers;
  // By company position: the first failure of the run is the first entry.
  std::map<size_t, std::string> failures;
  std::vector<bool> printed(count, false);
  size_t next = 0;
  size_t appended = 0;
  int done = 0;
  const auto fork_worker = [&](bool gated) {
    const size_t company = next++;
    workers.Fork(
        company, gated,
        fmt::format("Não foi possível iniciar o processo da empresa {}", companies[company]), [&] {
          PrintCompany(jobs, tmpl, snapshot, companies[company], scratch.Pages(company),
                       scratch.Error(company));
        });
  };
  // What the host has not flushed must not be written again by a child.
  std::fflush(nullptr);
  // The first workers; with work beside them, also those of a second round, waiting.
  const size_t ahead = std::min(count, (jobs.WhileTheFirstPrint ? 2 : 1) * at_once);
  while (next < ahead) fork_worker(next >= at_once);
  std::optional<TBesideWork> beside;
  if (jobs.WhileTheFirstPrint) beside.emplace(jobs.WhileTheFirstPrint, workers);
  // Companies printed while the work beside goes on: their progress is told once it is done.
  int untold = 0;
  while (true) {
    while (failures.empty() && workers.Printing() < at_once) {
      if (workers.Release()) continue;
      if (next < count && !beside) {
        fork_worker(false);
        continue;
      }
      break;
    }
    if (workers.Empty()) break;
    const TWorkers::TEnd end = workers.Reap();
    if (!end.Company) {
      beside->Finish();
      beside.reset();
      for (; untold > 0; --untold) {
        if (jobs.OnProgress) jobs.OnProgress(++done, static_cast<int>(count));
      }
      continue;
    }
    const size_t company = *end.Company;
    if (!end.Failed) {
      printed[company] = true;
      if (beside) {
        ++untold;
      } else if (jobs.OnProgress) {
        jobs.OnProgress(++done, static_cast<int>(count));
      }
      // Each company's pages join the report as soon as those before them have.
      while (failures.empty() && appended < count && printed[appended]) {
        joined.AppendKeptPages(scratch.Pages(appended));
        ++appended;
      }
      continue;
    }
    // A worker stopped here for a failure before it is no failure of its own.
    if (!failures.empty() && company > failures.begin()->first && !end.Signal.empty()) {
      continue;
    }
    failures[company] = end.Signal.empty()
                            ? ReadText(scratch.Error(company))
                            : fmt::format("O processo da empresa {} terminou com o sinal {}.",
                                          companies[company], end.Signal);
    workers.StopAfter(failures.begin()->first);
  }
  if (!failures.empty()) throw EReportFailed(failures.begin()->second);
  return folder;
}

}  // namespace nrw::nrwhost
