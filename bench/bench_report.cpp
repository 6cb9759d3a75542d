// Report engine throughput and memory: a typical run (page header, break lines and about 35
// document lines a page) through the whole path a plug-in drives: layout, page spool and
// rendering to PDF or text. Counters give pages per second on one core.
//
// After the benchmarks, the peak resident memory of a fresh process printing the same run to
// PDF and text is measured at 1,000 and 10,000 pages (the report's memory should not grow
// with its length). Options of this program:
//   --sample=FILE.pdf[,PAGES]   only writes a sample report of the report template and exits
//   --rss-child=PAGES,DIR       (internal) one run, for the memory measure
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/client_dataset_mem.h"
#include "report/engine.h"
#include "report/report_template.h"
#include "tests/report/sample_run.h"

namespace {

using nrw::TReportEngine;
using nrw::TReportEngineSettings;

// About 35 document lines a page under the report template's page header.
constexpr nrw::report::sample::SampleShape kTypicalShape{40, 12};
constexpr double kDocumentsPerPage = 35.4;

const nrw::report::TReportTemplate& ReportTemplate() {
  static const nrw::report::TReportTemplate loaded = nrw::report::LoadReportTemplate(
      std::filesystem::path(NRW_SOURCE_DIR) / "templates" / "nFisORTotalComplementarNatureza.json");
  return loaded;
}

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nrw-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Prints a typical run of about `pages` pages to `outputs`; returns the page count.
int PrintRun(int pages, std::vector<std::filesystem::path> outputs) {
  nrw::TnClientDataSetMem empresas;
  empresas.FieldDefs().Add("CODIGOEMPRESA", nrw::TFieldType::ftInteger);
  empresas.CreateDataSet();
  TReportEngineSettings settings;
  settings.Outputs = std::move(outputs);
  settings.Emissao =
      nrw::TDateTime(nrw::EncodeDate(2026, 3, 15).Value + nrw::EncodeTime(10, 30, 0, 0).Value);
  settings.LookupCompany = [](int) -> std::optional<nrw::TCompanyInfo> {
    return nrw::TCompanyInfo{"Comercial Aurora Ltda", "12345678000190"};
  };
  TReportEngine engine(ReportTemplate(), empresas, std::move(settings));
  nrw::report::sample::SampleRun(engine, kTypicalShape)
      .Print(static_cast<int>(pages * kDocumentsPerPage));
  engine.Finish();
  return engine.PageCount();
}

void RunBenchmark(benchmark::State& state, const char* extension) {
  const int pages = static_cast<int>(state.range(0));
  ScratchDir dir;
  std::vector<std::filesystem::path> outputs;
  if (extension != nullptr) outputs.push_back(dir.Path() / (std::string("r") + extension));
  int printed = 0;
  for (auto _ : state) printed += PrintRun(pages, outputs);
  state.counters["pages"] = static_cast<double>(printed) / static_cast<double>(state.iterations());
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(printed), benchmark::Counter::kIsRate);
}

void BM_ReportPdf(benchmark::State& state) {
  RunBenchmark(state, ".pdf");
}
void BM_ReportText(benchmark::State& state) {
  RunBenchmark(state, ".txt");
}
// Layout and spool alone: what the renderers add is the difference.
void BM_ReportLayoutOnly(benchmark::State& state) {
  RunBenchmark(state, nullptr);
}

BENCHMARK(BM_ReportPdf)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReportText)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReportLayoutOnly)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Peak resident memory (KiB) of a fresh process of this program printing `pages` pages.
long PeakMemoryOfRun(int pages) {
  ScratchDir dir;
  const std::string argument = "--rss-child=" + std::to_string(pages) + "," + dir.Path().string();
  const pid_t child = fork();
  if (child == 0) {
    execl("/proc/self/exe", "bench_report", argument.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;
}

int RunChild(std::string_view argument) {
  const size_t comma = argument.find(',');
  const int pages = std::atoi(std::string(argument.substr(0, comma)).c_str());
  const std::filesystem::path dir(std::string(argument.substr(comma + 1)));
  PrintRun(pages, {dir / "r.pdf", dir / "r.txt"});
  return 0;
}

int WriteSample(std::string_view argument) {
  const size_t comma = argument.find(',');
  const std::string path(argument.substr(0, comma));
  const int pages = comma == std::string_view::npos
                        ? 3
                        : std::atoi(std::string(argument.substr(comma + 1)).c_str());
  std::printf("%s: %d pages\n", path.c_str(), PrintRun(pages, {path}));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.rfind("--rss-child=", 0) == 0) return RunChild(arg.substr(12));
    if (arg.rfind("--sample=", 0) == 0) return WriteSample(arg.substr(9));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const long small = PeakMemoryOfRun(1000);
  const long large = PeakMemoryOfRun(10000);
  std::printf("peak memory, PDF + text: 1000 pages %ld KiB, 10000 pages %ld KiB, ratio %.3f\n",
              small, large,
              small > 0 ? static_cast<double>(large) / static_cast<double>(small) : 0.0);
  return 0;
}
