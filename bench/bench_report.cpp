// Report engine throughput and memory: a typical run (page header, break lines and about 35
// document lines a page) through the whole path a plug-in drives: layout, page spool and
// rendering to PDF or text. Counters give pages per second.
//
// The PDF writer alone: the same 10,000 laid-out pages, read back from one page spool as the
// engine does, drawn on 1, 2 and every core; "bytes" is the file's size.
//
// After the benchmarks, the peak resident memory of a fresh process printing the same run to
// PDF and text is measured at 1, 1,000 and 10,000 pages; what matters is the growth above the
// one-page run (the libraries' fixed share), which should not grow with the report's length.
// Options of this program:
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

#include <thread>

#include "nrw/data/client_dataset_mem.h"
#include "nrw/report/atomic_file.h"
#include "nrw/report/engine.h"
#include "nrw/report/page_spool.h"
#include "nrw/report/pdf_renderer.h"
#include "nrw/report/report_template.h"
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

// Prints a typical run of about `pages` pages to `outputs` (and `renderers`); returns the page
// count.
int PrintRun(int pages, std::vector<std::filesystem::path> outputs, int pdf_threads = 0,
             std::vector<nrw::report::PageRenderer*> renderers = {}) {
  nrw::TnClientDataSetMem empresas;
  empresas.FieldDefs().Add("CODIGOEMPRESA", nrw::TFieldType::ftInteger);
  empresas.CreateDataSet();
  TReportEngineSettings settings;
  settings.Outputs = std::move(outputs);
  settings.PdfThreads = pdf_threads;
  settings.Renderers = std::move(renderers);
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

int AllCores() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void RunBenchmark(benchmark::State& state, const char* extension, int pdf_threads = 0) {
  const int pages = static_cast<int>(state.range(0));
  ScratchDir dir;
  std::vector<std::filesystem::path> outputs;
  if (extension != nullptr) outputs.push_back(dir.Path() / (std::string("r") + extension));
  int printed = 0;
  for (auto _ : state) printed += PrintRun(pages, outputs, pdf_threads);
  state.counters["pages"] = static_cast<double>(printed) / static_cast<double>(state.iterations());
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(printed), benchmark::Counter::kIsRate);
}

void BM_ReportPdf(benchmark::State& state) {
  RunBenchmark(state, ".pdf", static_cast<int>(state.range(1)));
}
void BM_ReportText(benchmark::State& state) {
  RunBenchmark(state, ".txt");
}
// Layout and spool alone: what the renderers add is the difference.
void BM_ReportLayoutOnly(benchmark::State& state) {
  RunBenchmark(state, nullptr);
}

BENCHMARK(BM_ReportPdf)
    ->Args({10000, 1})
    ->Args({10000, AllCores()})
    ->ArgNames({"pages", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReportText)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReportLayoutOnly)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The laid-out pages of one typical run, kept in a page spool for the writers to draw.
class CapturedPages final : public nrw::report::PageRenderer {
 public:
  void Begin(int page_count) override { count_ = page_count; }
  void RenderPage(const nrw::report::PageDisplay& page) override { spool_.Write(page); }
  void End() override {}

  int Count() const { return count_; }
  // Draws every page with `renderer`, as the engine does at the end of a run.
  void DrawWith(nrw::report::PageRenderer& renderer) {
    renderer.Begin(count_);
    spool_.Rewind();
    if (renderer.TakesRecords()) {
      for (int number = 1; spool_.ReadRecord(record_); ++number) {
        renderer.RenderRecord(record_, number);
      }
    } else {
      while (spool_.Read(page_)) renderer.RenderPage(page_);
    }
    renderer.End();
  }

 private:
  nrw::report::PageSpool spool_;
  nrw::report::PageDisplay page_;
  std::string record_;
  int count_ = 0;
};

CapturedPages& TypicalPages() {
  static CapturedPages* pages = [] {
    auto* captured = new CapturedPages;
    PrintRun(10000, {}, 0, {captured});
    return captured;
  }();
  return *pages;
}

void DrawCaptured(const std::filesystem::path& file, int threads) {
  nrw::AtomicFile out(file);
  nrw::report::PdfRenderer renderer(
      out, ReportTemplate(),
      nrw::report::PdfMetadata{ReportTemplate().Title, "2026-03-15T10:30:00"}, threads);
  TypicalPages().DrawWith(renderer);
  out.Commit();
}

void RunWriter(benchmark::State& state, int threads) {
  CapturedPages& pages = TypicalPages();
  ScratchDir dir;
  const std::filesystem::path file = dir.Path() / "r.pdf";
  for (auto _ : state) DrawCaptured(file, threads);
  const double drawn = static_cast<double>(pages.Count()) * static_cast<double>(state.iterations());
  state.counters["pages"] = pages.Count();
  state.counters["pages_per_s"] = benchmark::Counter(drawn, benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}

void BM_PdfWriter(benchmark::State& state) {
  RunWriter(state, static_cast<int>(state.range(0)));
}

BENCHMARK(BM_PdfWriter)
    ->Arg(1)
    ->Arg(2)
    ->Arg(AllCores())
    ->ArgName("threads")
    ->Iterations(3)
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

  const long baseline = PeakMemoryOfRun(1);
  const long small = PeakMemoryOfRun(1000);
  const long large = PeakMemoryOfRun(10000);
  std::printf(
      "peak memory, PDF + text: 1 page %ld KiB, 1000 pages %ld KiB, 10000 pages %ld KiB; above "
      "the one-page run: %ld KiB and %ld KiB, growth %ld KiB (goal at most 2048)\n",
      baseline, small, large, small - baseline, large - baseline, large - small);
  return 0;
}
