// The end-to-end goals, judged: whole `nrwhost run` processes side by side with whole `sqlite3`
// processes on the same demo book, all companies, and the parallel run against the serial one.
//
//   build/bench/bench_report_run [--runs N] [--quick | --parallel]
//
// Fairness: both sides are separate processes started the same way (fork and exec, output to a
// file or /dev/null), on the same file, with the page cache warm (one unmeasured run of each
// command first); the measured runs of the two sides alternate, and each figure is the median
// of N runs (5 by default, 3 at a million rows). The SQL side runs in two forms, and each goal is
// judged against the faster: the provider's form (per company one statement over both
// movements, with the connection settings of the host's read-only connection, PRAGMA
// temp_store = MEMORY; PRAGMA cache_size = -8192) and the plainest (per company and movement its
// own statement, sqlite3's default settings).
//
// Books: `nrwhost demo --rows N [--companies C]` into /tmp/nrw_bench_run_book_<N>_<C>.sqlite,
// written once and kept; the parallel run's book is also copied to a throw-away PostgreSQL
// server (scripts/pg_test_server), where --jobs is measured again. Exit status 1 when a goal
// falls short; --quick skips the million-row book and the parallel run (for a quick look,
// judging only what it measured), --parallel runs the parallel run alone.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_databases.h"

namespace {

namespace fs = std::filesystem;
using nrw::bench::AggregateQueryOf;
using nrw::bench::OrderedDumpOf;
using nrw::bench::PlainAggregatesOf;
using nrw::bench::PlainDumpsOf;

// ---------------------------------------------------------------------------------------------
// Processes.

struct TSample {
  double Seconds = 0;
  double PeakMb = 0;
};

struct TCommand {
  std::vector<std::string> Argv;
  std::string Stdin;      // a file to read as standard input; empty: /dev/null
  std::vector<int> Cpus;  // the CPUs the process may run on; empty: any
  std::string Label;
};

[[noreturn]] void ExecChild(const TCommand& command) {
  if (!command.Cpus.empty()) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : command.Cpus) CPU_SET(cpu, &set);
    if (::sched_setaffinity(0, sizeof set, &set) != 0) ::_exit(126);
  }
  const std::string input = command.Stdin.empty() ? "/dev/null" : command.Stdin;
  if (std::freopen(input.c_str(), "r", stdin) == nullptr) ::_exit(126);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
  if (std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(126);
  std::vector<char*> argv;
  for (const std::string& arg : command.Argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

TSample RunOnce(const TCommand& command) {
  // The child's freopen would flush a copy of what the parent has not written yet.
  std::cout.flush();
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) ExecChild(command);
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(fmt::format("command failed: {}", command.Label));
  }
  return {elapsed.count(), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

struct TFigure {
  double Seconds = 0;  // median
  double PeakMb = 0;   // largest
  std::vector<double> All;
};

TFigure Summarise(std::vector<TSample> samples) {
  TFigure figure;
  for (const TSample& sample : samples) {
    figure.All.push_back(sample.Seconds);
    figure.PeakMb = std::max(figure.PeakMb, sample.PeakMb);
  }
  std::vector<double> sorted = figure.All;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  figure.Seconds = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  return figure;
}

void PrintFigure(const TCommand& command, const TFigure& figure) {
  std::string runs;
  for (const double seconds : figure.All) runs += fmt::format(" {:.3f}", seconds);
  std::cout << fmt::format("  {:<44} median {:8.3f} s  peak {:7.1f} MB  runs:{}\n", command.Label,
                           figure.Seconds, figure.PeakMb, runs);
}

// Each command once unmeasured (the page cache warm for all), then `runs` rounds in which every
// command runs once, in turn.
std::vector<TFigure> MeasureTogether(const std::vector<TCommand>& commands, int runs) {
  for (const TCommand& command : commands) RunOnce(command);
  std::vector<std::vector<TSample>> samples(commands.size());
  for (int r = 0; r < runs; ++r) {
    for (size_t c = 0; c < commands.size(); ++c) samples[c].push_back(RunOnce(commands[c]));
  }
  std::vector<TFigure> figures;
  for (size_t c = 0; c < commands.size(); ++c) {
    figures.push_back(Summarise(samples[c]));
    PrintFigure(commands[c], figures.back());
  }
  return figures;
}

// ---------------------------------------------------------------------------------------------
// Programs and books.

fs::path BuildRoot() {
  return fs::canonical("/proc/self/exe").parent_path().parent_path();
}

// Found once: a rebuild while the benchmark runs replaces the program /proc/self/exe names.
std::string Nrwhost() {
  static const std::string path = (BuildRoot() / "bin" / "nrwhost").string();
  return path;
}

std::string BookFor(int64_t rows, int companies) {
  const std::string path = fmt::format("/tmp/nrw_bench_run_book_{}_{}.sqlite", rows, companies);
  if (!fs::exists(path)) {
    std::cout << fmt::format("  writing {} ...\n", path) << std::flush;
    RunOnce({{Nrwhost(), "demo", "--db", path, "--rows", std::to_string(rows), "--companies",
              std::to_string(companies)},
             "",
             {},
             "demo"});
  }
  return path;
}

constexpr const char* kPragmas = "PRAGMA temp_store = MEMORY;\nPRAGMA cache_size = -8192;\n";

// A sqlite3 script running the statements for each company of the book (codes 1..companies),
// after the host's connection settings or with sqlite3's own.
std::string ScriptFor(const std::string& name, int companies, std::string (*statement)(int),
                      bool host_settings) {
  const std::string path = fmt::format("/tmp/nrw_bench_{}_{}.sql", name, companies);
  std::ofstream out(path);
  if (host_settings) out << kPragmas;
  for (int company = 1; company <= companies; ++company) out << statement(company);
  return path;
}

enum class TLayout { Summary, Detailed };

TCommand Report(const std::string& book, TLayout layout, int jobs = 1,
                const std::string& tag = "") {
  const bool summary = layout == TLayout::Summary;
  const std::string out = fmt::format("/tmp/nrw_bench_run{}.{}", tag, summary ? "pdf" : "txt");
  // Every tax kind: the run reads every tax row of the book, as the figures always measured.
  TCommand command{
      {Nrwhost(), "run", "--db", book, "--param", "pDataInicial=01/01/2026", "--param",
       "pDataFinal=30/06/2026", "--param", summary ? "pModelo=2" : "pModelo=1", "--param",
       "pImposto=0", "--now", "01/07/2026 10:00", "--out", out},
      "",
      {},
      fmt::format("nrwhost {} to {}", summary ? "summary" : "detailed", summary ? "PDF" : "text")};
  if (jobs != 1) {
    command.Argv.push_back("--jobs");
    command.Argv.push_back(std::to_string(jobs));
    command.Label += fmt::format(", --jobs {}", jobs);
  }
  return command;
}

TCommand Sqlite3(const std::string& book, const std::string& script, const std::string& label) {
  return {{"sqlite3", "-readonly", book}, script, {}, "sqlite3 " + label};
}

// ---------------------------------------------------------------------------------------------
// Goals.

struct TGoal {
  std::string Text;
  double Measured;
  double Limit;
  bool AtMost;  // Measured <= Limit; otherwise Measured >= Limit
  std::string Unit = "x";
  bool Judged = true;

  bool Met() const { return !Judged || (AtMost ? Measured <= Limit : Measured >= Limit); }
};

std::vector<TGoal> goals;

void Goal(std::string text, double measured, double limit, bool at_most, std::string unit = "x") {
  goals.push_back({std::move(text), measured, limit, at_most, std::move(unit)});
}

struct TSizeFigures {
  TFigure Summary;
  TFigure Aggregate;       // one statement over both movements, the host's settings
  TFigure PlainAggregate;  // a statement per movement, sqlite3's settings
  TFigure Detailed;
  TFigure Dump;
  TFigure PlainDump;
};

TSizeFigures MeasureSize(int64_t rows, int runs) {
  constexpr int kCompanies = 3;
  std::cout << fmt::format("\n{} tax rows, {} companies, whole period:\n", rows, kCompanies);
  const std::string book = BookFor(rows, kCompanies);
  const std::string aggregate = ScriptFor("aggregate", kCompanies, AggregateQueryOf, true);
  const std::string plain_aggregate =
      ScriptFor("plain_aggregate", kCompanies, PlainAggregatesOf, false);
  const std::string dump = ScriptFor("ordered_dump", kCompanies, OrderedDumpOf, true);
  const std::string plain_dump = ScriptFor("plain_dump", kCompanies, PlainDumpsOf, false);
  TSizeFigures f;
  const auto summary = MeasureTogether(
      {Report(book, TLayout::Summary), Sqlite3(book, aggregate, "aggregate, one statement"),
       Sqlite3(book, plain_aggregate, "aggregate per movement (plainest)")},
      runs);
  f.Summary = summary[0];
  f.Aggregate = summary[1];
  f.PlainAggregate = summary[2];
  const auto detailed = MeasureTogether(
      {Report(book, TLayout::Detailed), Sqlite3(book, dump, "ordered dump, one statement"),
       Sqlite3(book, plain_dump, "ordered dump per movement (plainest)")},
      runs);
  f.Detailed = detailed[0];
  f.Dump = detailed[1];
  f.PlainDump = detailed[2];
  return f;
}

// The summary's memory goal is a company's: one company of a million tax rows (the books above
// spread their rows over three companies). Peak memory does not vary from run to run: one run.
TFigure MeasureOneCompanySummary() {
  constexpr int64_t kRows = 1'000'000;
  std::cout << fmt::format("\n{} tax rows, 1 company, whole period:\n", kRows);
  return MeasureTogether({Report(BookFor(kRows, 1), TLayout::Summary, 1, "_one")}, 1)[0];
}

bool SameFile(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary);
  std::ifstream fb(b, std::ios::binary);
  return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

// A throw-away PostgreSQL server of the tests' own (scripts/pg_test_server), stopped at the end
// (and by the script itself should this program die first).
class TPgServer {
 public:
  TPgServer() : state_(fmt::format("/tmp/nrw_bench_run_pg_{}.state", ::getpid())) {
    RunOnce({{Script(), "start", state_, std::to_string(::getpid())}, "", {}, "pg_test_server"});
    std::ifstream in(state_);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("dir=")) dir_ = line.substr(4);
      if (line.starts_with("port=")) port_ = line.substr(5);
    }
    if (dir_.empty() || port_.empty()) throw std::runtime_error("pg_test_server wrote no state");
  }
  ~TPgServer() {
    try {
      RunOnce({{Script(), "stop", state_}, "", {}, "pg_test_server stop"});
    } catch (const std::exception& error) {
      std::cerr << "bench_report_run: " << error.what() << "\n";
    }
  }
  TPgServer(const TPgServer&) = delete;
  TPgServer& operator=(const TPgServer&) = delete;

  // A new database holding the SQLite book's copy (nrwhost copy, which analyses what it loads).
  std::string CopyOf(const std::string& book, const std::string& name) const {
    RunOnce({{"psql", "-X", "-q", "-h", dir_, "-p", port_, "-U", "nrw_admin", "-d", "postgres",
              "-c", "create database " + name},
             "",
             {},
             "create database"});
    const std::string url =
        fmt::format("postgresql://nrw_admin@/{}?host={}&port={}", name, dir_, port_);
    RunOnce({{Nrwhost(), "copy", "--from", book, "--to", url}, "", {}, "nrwhost copy"});
    return url;
  }

 private:
  static std::string Script() { return std::string(NRW_SOURCE_DIR) + "/scripts/pg_test_server"; }

  std::string state_;
  std::string dir_;
  std::string port_;
};

// --jobs 8 against --jobs 1 on one back end (`database`: the book's file or its server's URL),
// both layouts; `pinned` adds the two runs on CPUs 0 and 1.
void MeasureJobs(const std::string& database, const std::string& backend, bool pinned, int runs) {
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  const std::string tag = backend == "SQLite" ? "" : "_pg";
  for (const TLayout layout : {TLayout::Detailed, TLayout::Summary}) {
    const std::string name = layout == TLayout::Summary ? "summary" : "detailed";
    TCommand serial = Report(database, layout, 1, tag + "_j1");
    TCommand parallel = Report(database, layout, 8, tag + "_j8");
    serial.Label += ", " + backend;
    parallel.Label += ", " + backend;
    const auto figures = MeasureTogether({serial, parallel}, runs);
    const std::string ext = layout == TLayout::Summary ? "pdf" : "txt";
    if (!SameFile(fmt::format("/tmp/nrw_bench_run{}_j1.{}", tag, ext),
                  fmt::format("/tmp/nrw_bench_run{}_j8.{}", tag, ext))) {
      Goal(fmt::format("{}, {}: --jobs 8 writes the same file as --jobs 1", name, backend), 0, 1,
           false, "");
    }
    // Judged on the detailed layout to text, the run that takes the time; the summary's PDF is
    // drawn by one process, the merge, and is a figure only.
    const bool judged = layout == TLayout::Detailed;
    TGoal goal{fmt::format("{}, 16 companies, {}: --jobs 8 speed-up over --jobs 1 ({} cores){}",
                           name, backend, cores, judged ? "" : " (figure only)"),
               figures[0].Seconds / figures[1].Seconds, 5.0, false};
    goal.Judged = judged && cores >= 8;
    goals.push_back(goal);
    if (!pinned) continue;

    TCommand serial2 = Report(database, layout, 1, tag + "_j1");
    TCommand parallel2 = Report(database, layout, 2, tag + "_j2");
    serial2.Cpus = parallel2.Cpus = {0, 1};
    serial2.Label += ", " + backend + " (CPUs 0,1)";
    parallel2.Label += ", " + backend + " (CPUs 0,1)";
    const auto two_cpus = MeasureTogether({serial2, parallel2}, runs);
    TGoal two{fmt::format("{}, 16 companies, {}: --jobs 2 speed-up on 2 cores (figure only)", name,
                          backend),
              two_cpus[0].Seconds / two_cpus[1].Seconds, 0, false};
    two.Judged = false;
    goals.push_back(two);
  }
}

void MeasureParallel(int runs) {
  constexpr int kCompanies = 16;
  constexpr int64_t kRows = 800'000;
  std::cout << fmt::format("\n{} companies, {} tax rows:\n", kCompanies, kRows);
  const std::string book = BookFor(kRows, kCompanies);
  MeasureJobs(book, "SQLite", true, runs);
  std::cout << "\nThe same book copied to a PostgreSQL server of its own:\n" << std::flush;
  const TPgServer server;
  MeasureJobs(server.CopyOf(book, "muitas"), "PostgreSQL", false, runs);
}

void Figure(std::string text, double measured) {
  TGoal figure{std::move(text), measured, 0, true};
  figure.Judged = false;
  goals.push_back(figure);
}

// Each layout against the faster of the two SQL forms, judged; against each form, as figures.
void RatioGoals(const std::string& size, const TSizeFigures& f) {
  struct TRatio {
    const char* Run;
    const char* Floor;
    const TFigure& Report;
    const TFigure& OneStatement;
    const TFigure& PerMovement;
    double Limit;
  };
  for (const TRatio& r :
       {TRatio{"summary to PDF", "aggregate", f.Summary, f.Aggregate, f.PlainAggregate, 1.3},
        TRatio{"detailed to text", "ordered dump", f.Detailed, f.Dump, f.PlainDump, 2.0}}) {
    const double floor = std::min(r.OneStatement.Seconds, r.PerMovement.Seconds);
    Goal(fmt::format("{} / the faster sqlite3 {}, {}", r.Run, r.Floor, size),
         r.Report.Seconds / floor, r.Limit, true);
    Figure(fmt::format("  the same / the {} in one statement, {} (figure only)", r.Floor, size),
           r.Report.Seconds / r.OneStatement.Seconds);
    Figure(fmt::format("  the same / the {} per movement, {} (figure only)", r.Floor, size),
           r.Report.Seconds / r.PerMovement.Seconds);
  }
}

int Judge() {
  std::cout << "\nGoals:\n";
  bool all = true;
  for (const TGoal& goal : goals) {
    const char* verdict = !goal.Judged ? "  --  " : goal.Met() ? " PASS " : " FAIL ";
    std::string limit;
    if (goal.Judged || goal.Limit != 0) {
      limit = fmt::format("(goal {} {:g}{})", goal.AtMost ? "<=" : ">=", goal.Limit, goal.Unit);
    }
    std::cout << fmt::format("  [{}] {}: {:.2f}{} {}\n", verdict, goal.Text, goal.Measured,
                             goal.Unit, limit);
    all = all && goal.Met();
  }
  return all ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 0;
  bool quick = false;
  bool parallel_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      quick = true;
    } else if (arg == "--parallel") {
      parallel_only = true;
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else {
      std::cerr << "usage: bench_report_run [--runs N] [--quick | --parallel]\n";
      return 2;
    }
  }
  try {
    Nrwhost();
    if (parallel_only) {
      MeasureParallel(runs > 0 ? runs : 3);
      return Judge();
    }
    const auto runs_for = [runs](int64_t rows) {
      return runs > 0 ? runs : rows >= 1'000'000 ? 3 : 5;
    };
    const TSizeFigures empty = MeasureSize(0, runs_for(10'000));
    const TSizeFigures small = MeasureSize(10'000, runs_for(10'000));
    const TSizeFigures medium = MeasureSize(100'000, runs_for(100'000));
    std::optional<TSizeFigures> large;
    if (!quick) large = MeasureSize(1'000'000, runs_for(1'000'000));

    RatioGoals("100,000 rows", medium);
    if (large) {
      RatioGoals("1,000,000 rows", *large);
      const auto per_row = [](const TFigure& big, const TFigure& little) {
        return (big.Seconds / 1'000'000) / (little.Seconds / 10'000);
      };
      Goal("summary: time per tax row at 1,000,000 / at 10,000",
           per_row(large->Summary, small.Summary), 1.3, true);
      Goal("detailed: time per tax row at 1,000,000 / at 10,000",
           per_row(large->Detailed, small.Detailed), 1.3, true);
      // The same without the time of a run that prints nothing (start-up, an empty page).
      const auto marginal = [](const TFigure& big, const TFigure& little, const TFigure& none) {
        return ((big.Seconds - none.Seconds) / 1'000'000) /
               ((little.Seconds - none.Seconds) / 10'000);
      };
      for (const bool summary : {true, false}) {
        Figure(fmt::format("{}: the same without an empty book's run (figure only)",
                           summary ? "summary" : "detailed"),
               summary ? marginal(large->Summary, small.Summary, empty.Summary)
                       : marginal(large->Detailed, small.Detailed, empty.Detailed));
      }
      Goal("detailed: peak memory at 1,000,000 rows", large->Detailed.PeakMb, 250, true, " MB");
      Goal("summary: peak memory at 1,000,000 rows", large->Summary.PeakMb, 150, true, " MB");
      Goal("summary: peak memory, one company of 1,000,000 rows", MeasureOneCompanySummary().PeakMb,
           150, true, " MB");
      MeasureParallel(runs > 0 ? runs : 3);
    }
    return Judge();
  } catch (const std::exception& error) {
    std::cerr << "bench_report_run: " << error.what() << "\n";
    return 2;
  }
}
