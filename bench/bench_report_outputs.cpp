// End-to-end report runs (plug-in, provider, engine) at 10,000, 100,000 and 1,000,000 tax rows of
// the demo generator, side by side with the sqlite3 command-line tool running the provider's
// aggregate query (the summary's floor) and an ordered dump of the tax rows joined to their
// documents (the detailed layout's floor).
//
// Each run happens in a forked child, so that its peak resident memory (max RSS) is its own;
// the counter peak_mb reports it. Outputs: "none" lays the pages out and spools them without
// rendering; "txt", "pdf", "xlsx" and "csv" render too (the spreadsheets for the detailed
// layout only, whose million-row run is their goal: within 2x of txt in time, 1.2x in memory).
//
// In-process runs, for the cost of each output kind; the end-to-end goals, whole processes
// against sqlite3, are bench_report_run's.
//
//   build/bench/bench_report_outputs --benchmark_min_time=1

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_databases.h"
#include "nrw/data/client_dataset_mem.h"
#include "nrw/data/connection.h"
#include "nrw/report/engine.h"
#include "nrw/rtl/low_memory.h"
#include "plugin/nrwBaseDllReg.h"

namespace {

using nrw::bench::DatabaseFor;
using nrw::bench::kAggregateQuery;
using nrw::bench::kOrderedDump;

const char* const kOutputs[] = {"none", "txt", "pdf", "xlsx", "csv"};

void RunReport(const std::string& database, int modelo, int output) {
  const auto connection = nrw::OpenConnection(database, true);
  const nrw::TDefaultConnectionScope default_connection(*connection);
  nrw::TnClientDataSetMem empresas;
  empresas.FieldDefs().Add("CODIGOEMPRESA", nrw::TFieldType::ftInteger);
  empresas.CreateDataSet();
  empresas.Append();
  empresas.FieldByName("CODIGOEMPRESA").SetAsInteger(1);
  empresas.Post();
  nrw::TReportEngineSettings settings;
  if (output > 0) settings.Outputs = {std::string("/tmp/nrw_bench_run.") + kOutputs[output]};
  settings.Emissao = nrw::EncodeDate(2026, 7, 1);
  auto engine = nrw::MakeLow<nrw::TReportEngine>(
      nrw::report::LoadReportTemplate(std::filesystem::path(NRW_SOURCE_DIR) / "templates" /
                                      "nFisORTotalComplementarNatureza.json"),
      empresas, settings);
  engine->GetParams().Param("pDataInicial").SetValue("01/01/2026");
  engine->GetParams().Param("pDataFinal").SetValue("30/06/2026");
  engine->GetParams().Param("pModelo").SetValue(std::to_string(modelo));
  Imprimir(nrw::AddressToInt32(engine.get()));
  engine->Finish();
}

// Runs the work in a child process; returns its peak RSS in MB, or -1 when it failed.
template <class F>
double InChild(F work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      work();
      ::_exit(0);
    } catch (...) {
      ::_exit(1);
    }
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss / 1024.0;
}

void BM_Report(benchmark::State& state) {
  const std::string database = DatabaseFor(state.range(0));
  const int modelo = static_cast<int>(state.range(1));
  const int output = static_cast<int>(state.range(2));
  double peak = 0;
  for (auto _ : state) {
    peak = InChild([&] { RunReport(database, modelo, output); });
    if (peak < 0) {
      state.SkipWithError("report run failed");
      break;
    }
  }
  state.counters["peak_mb"] = peak;
  state.SetLabel(std::string(modelo == 1 ? "detalhado" : "resumido") + "/" + kOutputs[output]);
}

void RunCli(benchmark::State& state, const char* query, const char* label) {
  const std::string database = DatabaseFor(state.range(0));
  const std::string script = std::string("/tmp/nrw_bench_run_") + label + ".sql";
  std::ofstream(script) << query;
  const std::string command = "sqlite3 -readonly " + database + " < " + script + " > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sqlite3 failed");
      break;
    }
  }
  state.SetLabel(label);
}

void BM_Sqlite3Aggregate(benchmark::State& state) {
  RunCli(state, kAggregateQuery.c_str(), "aggregate");
}
void BM_Sqlite3OrderedDump(benchmark::State& state) {
  RunCli(state, kOrderedDump.c_str(), "ordered_dump");
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const int64_t rows : {10'000, 100'000, 1'000'000}) b->Arg(rows);
}

void Runs(benchmark::internal::Benchmark* b) {
  for (const int64_t rows : {10'000, 100'000, 1'000'000}) {
    for (const int64_t modelo : {2, 1}) {
      for (const int64_t output : {0, 1, 2}) {
        // A detailed PDF of a million tax rows is some 25,000 pages: measured by bench_report.
        if (rows == 1'000'000 && modelo == 1 && output == 2) continue;
        b->Args({rows, modelo, output});
      }
    }
    for (const int64_t output : {3, 4}) b->Args({rows, 1, output});
  }
}

}  // namespace

BENCHMARK(BM_Report)->Apply(Runs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Sqlite3Aggregate)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite3OrderedDump)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
