#include "nrwhost/company_jobs.h"

#include <fmt/format.h>
#include <signal.h>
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

// The worker processes running, by process id, with the position of their company.
class TWorkers {
 public:
  // Workers still running when the run stops (a failure, or an error of the host) are stopped.
  ~TWorkers() {
    for (const auto& [pid, company] : running_) ::kill(pid, SIGKILL);
    for (const auto& [pid, company] : running_) {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  TWorkers() = default;
  TWorkers(const TWorkers&) = delete;
  TWorkers& operator=(const TWorkers&) = delete;

  void Add(pid_t pid, size_t company) { running_[pid] = company; }
  size_t Count() const { return running_.size(); }

  // Stops the workers of the companies after `company`.
  void StopAfter(size_t company) {
    for (const auto& entry : running_) {
      if (entry.second > company) ::kill(entry.first, SIGKILL);
    }
  }

  struct TEnd {
    size_t Company;
    bool Failed;
    std::string Signal;  // how it ended when not by exiting
  };
  // Waits for one worker to end.
  TEnd Reap() {
    while (true) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, 0);
      if (pid < 0) {
        if (errno == EINTR) continue;
        throw EReportFailed(
            fmt::format("Erro ao aguardar os processos das empresas: {}", SysErrorMessage(errno)));
      }
      const auto found = running_.find(pid);
      if (found == running_.end()) continue;  // not one of ours
      const size_t company = found->second;
      running_.erase(found);
      if (WIFEXITED(status)) return {company, WEXITSTATUS(status) != 0, {}};
      return {company, true,
              WIFSIGNALED(status) ? std::string(::strsignal(WTERMSIG(status))) : "?"};
    }
  }

 private:
  std::map<pid_t, size_t> running_;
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
  // What the host has not flushed must not be written again by a child.
  std::fflush(nullptr);
  bool first_started = false;
  while (next < count || workers.Count() > 0) {
    while (failures.empty() && next < count && workers.Count() < at_once) {
      const pid_t pid = ::fork();
      if (pid < 0) {
        throw EReportFailed(fmt::format("Não foi possível iniciar o processo da empresa {}: {}",
                                        companies[next], SysErrorMessage(errno)));
      }
      if (pid == 0) {
        PrintCompany(jobs, tmpl, snapshot, companies[next], scratch.Pages(next),
                     scratch.Error(next));
      }
      workers.Add(pid, next);
      ++next;
    }
    if (!first_started) {
      first_started = true;
      // Forked before the host starts threads of its own; an exception here ends the workers
      // (~TWorkers) before it leaves.
      if (jobs.WhileTheFirstPrint) jobs.WhileTheFirstPrint();
    }
    if (workers.Count() == 0) break;
    const TWorkers::TEnd end = workers.Reap();
    if (!end.Failed) {
      printed[end.Company] = true;
      if (jobs.OnProgress) jobs.OnProgress(++done, static_cast<int>(count));
      // Each company's pages join the report as soon as those before them have.
      while (failures.empty() && appended < count && printed[appended]) {
        joined.AppendKeptPages(scratch.Pages(appended));
        ++appended;
      }
      continue;
    }
    // A worker stopped here for a failure before it is no failure of its own.
    if (!failures.empty() && end.Company > failures.begin()->first && !end.Signal.empty()) {
      continue;
    }
    failures[end.Company] = end.Signal.empty()
                                ? ReadText(scratch.Error(end.Company))
                                : fmt::format("O processo da empresa {} terminou com o sinal {}.",
                                              companies[end.Company], end.Signal);
    workers.StopAfter(failures.begin()->first);
  }
  if (!failures.empty()) throw EReportFailed(failures.begin()->second);
  return folder;
}

}  // namespace nrw::nrwhost
