// A run stopped from outside or by its disk: SIGINT and SIGTERM half-way, a file-size limit
// reached, an output folder that cannot be written, two runs writing the same files at once, a
// writer deleting companies while the run reads the book. Whatever happens, an output is whole
// or absent, an earlier file of its name stays as it was and no temporary file is left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/demo_database.h"
#include "host_fixture.h"
#include "nrw/data/connection.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

constexpr const char* kEarlier = "o relatório de ontem\n";

// A book whose report takes a second or more: time to be stopped half-way.
const fs::path& LargeBook() {
  static const fs::path path = [] {
    const fs::path file =
        fs::temp_directory_path() / ("nrw-interrupt-" + std::to_string(::getpid()) + ".sqlite");
    fs::remove(file);
    demo::TDemoOptions options;
    options.Rows = 60000;
    options.Seed = 7;
    demo::GerarBancoDemo(file.string(), options);
    std::atexit([] {
      std::error_code error;
      fs::remove(
          fs::temp_directory_path() / ("nrw-interrupt-" + std::to_string(::getpid()) + ".sqlite"),
          error);
    });
    return file;
  }();
  return path;
}

// True while some process has `parent` as its parent (read from /proc/<pid>/stat).
bool HasChildProcess(pid_t parent) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (command) state ppid ...": the command may hold spaces and parentheses.
    const size_t end = line.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream rest(line.substr(end + 1));
    char state = 0;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == parent) return true;
  }
  return false;
}

// The companies done by the last complete line ("DONE TOTAL") of a progress file.
int CompaniesDone(const fs::path& progress) {
  int done = 0;
  std::istringstream lines(ReadFile(progress));
  for (std::string line; std::getline(lines, line);) {
    if (!lines.eof()) done = std::atoi(line.c_str());
  }
  return done;
}

class InterruptsDisksTest : public HostTest {
 protected:
  void WriteEarlier(const std::string& name) const { std::ofstream(Path(name)) << kEarlier; }
  // True once a temporary output file is in the folder: the run has begun its outputs.
  bool TemporaryFileAppeared() const {
    for (const std::string& name : Entries()) {
      if (name.starts_with(".r.")) return true;
    }
    return false;
  }
  std::vector<std::string> Outputs() const {
    std::vector<std::string> names;
    for (const std::string& name : Entries()) {
      if (!name.starts_with(".host-")) names.push_back(name);
    }
    return names;
  }
};

struct SignalCase {
  const char* name;
  int signal;
  int status;
  const char* said;
  const char* jobs = "1";  // worker processes stop too and leave no pages behind
};

class SignalTest : public InterruptsDisksTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, StopsHalfWayAndLeavesTheEarlierFiles) {
  const SignalCase& signal_case = GetParam();
  WriteEarlier("r.pdf");
  BackgroundHost run({"run", "--db", LargeBook().string(), "--now", kNow, "--out",
                      PathText("r.pdf"), "--out", PathText("r.txt"), "--jobs", signal_case.jobs},
                     dir_);
  // One process opens its outputs as it starts printing; with workers the host writes them
  // only at the end, briefly, so there the run is under way once its first worker exists.
  const bool in_jobs = std::string(signal_case.jobs) != "1";
  const auto under_way = [&] {
    return in_jobs ? HasChildProcess(run.Pid()) : TemporaryFileAppeared();
  };
  bool started = false;
  for (int waited = 0; !(started = under_way()) && waited < 60'000; waited += 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(started);
  run.Signal(signal_case.signal);
  const HostResult result = run.Wait();
  EXPECT_EQ(result.status, signal_case.status) << result.err;
  EXPECT_THAT(result.err, HasSubstr(signal_case.said));
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Outputs(), std::vector<std::string>{"r.pdf"}) << "no temporary file, no new output";
  EXPECT_EQ(ReadFile(Path("r.pdf")), kEarlier);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTest,
    ::testing::Values(
        SignalCase{"CtrlC", SIGINT, 130, "nrwhost: Execução interrompida pelo usuário (Ctrl-C)"},
        SignalCase{"Sigterm", SIGTERM, 143, "nrwhost: Execução interrompida (SIGTERM)"},
        SignalCase{"CtrlCInJobs", SIGINT, 130,
                   "nrwhost: Execução interrompida pelo usuário (Ctrl-C)", "3"},
        SignalCase{"SigtermInJobs", SIGTERM, 143, "nrwhost: Execução interrompida (SIGTERM)", "3"}),
    [](const auto& info) { return std::string(info.param.name); });

struct WriterCase {
  const char* name;
  const char* journal;  // the book's journal mode
  const char* jobs;
  bool commits;  // the writer's delete goes through while the run reads
  int status;    // 0: the whole report as before the delete
};

class WriterDuringARunTest : public InterruptsDisksTest,
                             public ::testing::WithParamInterface<WriterCase> {};

// The run is stopped once under way, a writer deletes the movement of companies 2 and 3 and the
// run goes on: it prints the book as it stood when it began, or (workers that each opened the
// book after the delete) fails; never companies 2 and 3 without movement.
TEST_P(WriterDuringARunTest, PrintsOneMomentOfTheBookOrFails) {
  const WriterCase& writer_case = GetParam();
  const fs::path book = Path("livro.sqlite");
  fs::copy_file(LargeBook(), book);
  OpenConnection(book.string(), false)
      ->ExecuteScript(std::string("PRAGMA journal_mode = ") + writer_case.journal);
  ASSERT_EQ(
      Host({"run", "--db", book.string(), "--now", kNow, "--out", PathText("antes.txt")}).status,
      0);
  BackgroundHost run({"run", "--db", book.string(), "--now", kNow, "--out", PathText("r.txt"),
                      "--jobs", writer_case.jobs, "--progress-file", PathText(".host-progresso")},
                     dir_);
  // Under way: the book checked and the first company printed (one process), or a worker
  // printing (the companies after it open the book afterwards).
  const bool in_jobs = std::string(writer_case.jobs) != "1";
  const auto under_way = [&] {
    return in_jobs ? HasChildProcess(run.Pid()) : CompaniesDone(Path(".host-progresso")) >= 1;
  };
  bool started = false;
  for (int waited = 0; !(started = under_way()) && waited < 60'000; waited += 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(started);
  run.Signal(SIGSTOP);
  bool committed = false;
  {
    const auto writer = OpenConnection(book.string(), false);
    writer->ExecuteScript("PRAGMA busy_timeout = 0");
    try {
      writer->ExecuteScript(
          "begin; delete from LCTOFISSAIIMPOSTO where CODIGOEMPRESA in (2, 3); delete from "
          "LCTOFISENTIMPOSTO where CODIGOEMPRESA in (2, 3); delete from LCTOFISSAI where "
          "CODIGOEMPRESA in (2, 3); delete from LCTOFISENT where CODIGOEMPRESA in (2, 3); commit");
      committed = true;
    } catch (const EDatabaseError& error) {
      EXPECT_THAT(error.what(), HasSubstr("bloqueado"));
    }
  }
  run.Signal(SIGCONT);
  const HostResult result = run.Wait();
  EXPECT_EQ(committed, writer_case.commits);
  EXPECT_EQ(result.status, writer_case.status) << result.err;
  if (writer_case.status == 0) {
    // Compared whole: a diff of two 1,600-page texts would not be read anyway.
    EXPECT_TRUE(ReadFile(Path("r.txt")) == ReadFile(Path("antes.txt")))
        << "the report as before the delete";
    EXPECT_THAT(result.out, Not(HasSubstr("sem movimento")));
  } else {
    // The workers start before the host's checks of the period end: the change is seen by
    // those checks or after the workers, each naming it.
    EXPECT_THAT(result.err, HasSubstr("foi alterado por outro programa"));
    for (const std::string& name : Outputs()) {
      EXPECT_TRUE(name == "antes.txt" || name.starts_with("livro.sqlite")) << "left: " << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Books, WriterDuringARunTest,
    // A rollback-journal book cannot be committed to while the run's snapshot is open; a WAL
    // book can, and then only the workers, which open the book after, would see the change.
    ::testing::Values(WriterCase{"RollbackJournal", "delete", "1", false, 0},
                      WriterCase{"Wal", "wal", "1", true, 0},
                      WriterCase{"RollbackJournalInJobs", "delete", "2", false, 0},
                      WriterCase{"WalInJobs", "wal", "2", true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit is inherited by the host; SIGXFSZ ignored, a write past it fails with EFBIG as on a
// full disk instead of ending the program.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previous_;
};

struct LimitCase {
  const char* name;
  rlim_t bytes;
  std::vector<std::string> outputs;
  std::string said;  // the file named ({dir}: the scratch folder)
};

class FileSizeLimitTest : public InterruptsDisksTest,
                          public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FileSizeLimitTest, AWriteThatFailsNamesTheFileAndLeavesNoPart) {
  const LimitCase& limit_case = GetParam();
  std::vector<std::string> args = {"run", "--db", DemoDatabase().string(), "--now", kNow};
  for (const std::string& name : limit_case.outputs) {
    WriteEarlier(name);
    args.push_back(name.ends_with(".jsonl") ? "--trace" : "--out");
    args.push_back(PathText(name));
  }
  HostResult result;
  {
    const FileSizeLimit limit(limit_case.bytes);
    result = Host(args);
  }
  EXPECT_EQ(result.status, 1) << result.err;
  std::string said = limit_case.said;
  if (const size_t at = said.find("{dir}"); at != std::string::npos) {
    said.replace(at, 5, dir_.string());
  }
  EXPECT_EQ(result.err, "nrwhost: " + said + ": o arquivo passou do tamanho máximo permitido\n");
  std::vector<std::string> expected = limit_case.outputs;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Outputs(), expected) << "no temporary file left";
  for (const std::string& name : limit_case.outputs) {
    EXPECT_EQ(ReadFile(Path(name)), kEarlier) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FileSizeLimitTest,
    // The pages are kept in an anonymous file until the page count is known: the largest file
    // of a run, and the first to reach a limit. The call log is written as the report runs.
    ::testing::Values(LimitCase{"ThePageSpool",
                                4096,
                                {"r.txt", "r.xlsx"},
                                "Erro no arquivo temporário de páginas em /tmp (escrita)"},
                      LimitCase{"TheCallLog",
                                200'000,
                                {"r.pdf", "r.jsonl"},
                                "Erro ao gravar o arquivo {dir}/r.jsonl"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterruptsDisksTest, AFolderThatCannotBeWrittenIsReportedBeforeTheBookIsRead) {
  // /sys refuses new files to every user, root included. The book does not exist: the folder
  // is what is reported, so it was looked at first.
  const HostResult result = Host({"run", "--db", PathText("nenhum.sqlite"), "--now", kNow, "--out",
                                  PathText("r.txt"), "--out", "/sys/r.pdf"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "nrwhost: Não foi possível criar o arquivo /sys/r.pdf: sem permissão de "
            "acesso\n");
  EXPECT_EQ(Outputs(), std::vector<std::string>{});
}

TEST_F(InterruptsDisksTest, TwoRunsWritingTheSameFilesLeaveOneWholeRunsFiles) {
  // The two runs' own files first, to compare with.
  ASSERT_EQ(
      Run({"--param", "pModelo=1", "--out", PathText("d.txt"), "--out", PathText("d.pdf")}).status,
      0);
  ASSERT_EQ(
      Run({"--param", "pModelo=2", "--out", PathText("s.txt"), "--out", PathText("s.pdf")}).status,
      0);
  const fs::path second = Path("segundo");
  fs::create_directories(second);
  for (int round = 0; round < 3; ++round) {
    BackgroundHost detailed({"run", "--db", DemoDatabase().string(), "--now", kNow, "--param",
                             "pModelo=1", "--out", PathText("r.txt"), "--out", PathText("r.pdf")},
                            dir_);
    BackgroundHost summary({"run", "--db", DemoDatabase().string(), "--now", kNow, "--param",
                            "pModelo=2", "--out", PathText("r.txt"), "--out", PathText("r.pdf")},
                           second);
    EXPECT_EQ(detailed.Wait().status, 0);
    EXPECT_EQ(summary.Wait().status, 0);
    for (const char* kind : {"txt", "pdf"}) {
      const std::string written = ReadFile(Path(std::string("r.") + kind));
      EXPECT_THAT(written, AnyOf(ReadFile(Path(std::string("d.") + kind)),
                                 ReadFile(Path(std::string("s.") + kind))))
          << kind << ": a mix of the two runs";
    }
  }
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"d.pdf", "d.txt", "r.pdf", "r.txt", "s.pdf",
                                                 "s.txt", "segundo"}));
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
