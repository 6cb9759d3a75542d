// The provider's compute for one company, next to the sqlite3 command-line tool running the
// aggregate query of cdsTotal alone on the same file.
//
// Each size N is a demo database in /tmp (nrw_bench_provider_N.sqlite, written once and kept)
// in which company 1 holds N tax rows; the compute covers that company's whole period. The
// command-line tool runs with its own defaults ("cli") and with the pragmas the host's
// connection sets ("cli_pragmas"); both include starting the process. Real time throughout.
//
//   build/bench/bench_provider --benchmark_min_time=1

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_databases.h"
#include "nrw/data/connection.h"
#include "nrw/rtl/date_time.h"
#include "provider/fis_dp_listar_lcto_fis_total.h"

namespace {

using nrw::bench::DatabaseFor;
using nrw::bench::kAggregateQuery;

void BM_ProviderProcessar(benchmark::State& state) {
  const std::string path = DatabaseFor(state.range(0));
  const auto connection = nrw::OpenConnection(path, true);
  const nrw::TDefaultConnectionScope default_connection(*connection);
  nrw::TnFisDPListarLctoFisTotal dm;
  dm.Param("pCodigoEmpresa").SetAsString("1");
  dm.Param("pDataInicial").SetAsDate(nrw::EncodeDate(2026, 1, 1));
  dm.Param("pDataFinal").SetAsDate(nrw::EncodeDate(2026, 6, 30));
  for (auto _ : state) {
    dm.Processar();
    benchmark::DoNotOptimize(dm.Imposto()->RecordCount());
  }
  state.counters["tax_rows"] = dm.Imposto()->RecordCount();
  state.counters["documents"] = dm.DocFiscal()->RecordCount();
  state.counters["totals"] = nrw::CDSM(dm.FindComponent("cdsTotal")).RecordCount();
}

void RunCli(benchmark::State& state, const std::string& pragmas) {
  const std::string path = DatabaseFor(state.range(0));
  const std::string script = "/tmp/nrw_bench_provider_query.sql";
  std::ofstream(script) << pragmas << kAggregateQuery;
  const std::string command = "sqlite3 -readonly " + path + " < " + script + " > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sqlite3 failed");
      break;
    }
  }
}

void BM_Sqlite3Cli(benchmark::State& state) {
  RunCli(state, "");
}

void BM_Sqlite3CliPragmas(benchmark::State& state) {
  RunCli(
      state,
      "pragma temp_store = memory;\npragma cache_size = -65536;\npragma mmap_size = 1073741824;\n");
}

}  // namespace

BENCHMARK(BM_ProviderProcessar)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Sqlite3Cli)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Sqlite3CliPragmas)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
