// Every host service failing once in real runs of nrwhost: for each service, the run is made
// again with its 1st, 2nd, ... call failing, and each time the failure must reach nrwhost with
// the service's own message and exit status 1, every object the run made must be freed, and no
// output may appear or change. The runs are in-process (nrwhost's own entry, the plug-in loaded
// as nrwhost loads it), which keeps a walk of hundreds of runs to seconds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nrw/rtl/fault_points.h"
#include "nrw/rtl/object.h"
#include "nrw/rtl/system_error.h"
#include "nrwhost/host_main.h"
#include "support/fault_injector.h"
#include "support/fiscal_database.h"
#include "support/scratch_dir.h"
#include "support/test_files.h"

namespace nrw::test_support {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A real run: two companies, the fixture's complementary entries, every output kind the walk
// can compare (PDF, text, spreadsheet, call log).
struct TWalkRun {
  const char* name;
  std::vector<std::string> params;
};

const std::vector<TWalkRun>& WalkRuns() {
  static const std::vector<TWalkRun> runs = {
      {"Detalhado", {"pModelo=1", "pQuebra=1"}},
      {"DetalhadoQuebra2", {"pModelo=1", "pQuebra=2"}},
      {"ResumidoQuebra2", {"pModelo=2", "pQuebra=2"}},
  };
  return runs;
}

std::string FixtureBook() {
  return FixtureDatabase(TBackend::SQLite, "fiscal",
                         [](IConnection& connection, const TSchemaLayout& layout) {
                           WriteFiscalFixture(connection, layout);
                         });
}

struct THostRun {
  int status = -1;
  std::string out;
  std::string err;
};

THostRun RunHostInProcess(std::vector<std::string> args) {
  args.insert(args.begin(), "nrwhost");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::ostringstream out;
  std::ostringstream err;
  THostRun run;
  run.status = nrwhost::RunHostCommand(static_cast<int>(args.size()), argv.data(), out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

const std::vector<std::string> kOutputs = {"r.pdf", "r.txt", "r.xlsx", "r.jsonl"};
constexpr const char* kEarlier = "o relatório de ontem\n";

class FaultWalkTest : public ::testing::TestWithParam<std::tuple<TWalkRun, TFaultSite>> {
 protected:
  std::vector<std::string> Args() const {
    std::vector<std::string> args = {
        "run",
        "--db",
        FixtureBook(),
        "--company",
        "1,2",
        "--now",
        "22/12/2026 09:00",
        "--plugin",
        NRW_PLUGIN_MODULE,
        "--template",
        std::string(NRW_SOURCE_DIR) + "/templates/nFisORTotalComplementarNatureza.json",
        "--param",
        "pDataInicial=01/01/2026",
        "--param",
        "pDataFinal=31/01/2026",
        "--out",
        dir_.File("r.pdf"),
        "--out",
        dir_.File("r.txt"),
        "--out",
        dir_.File("r.xlsx"),
        "--trace",
        dir_.File("r.jsonl")};
    for (const std::string& param : std::get<0>(GetParam()).params) {
      args.push_back("--param");
      args.push_back(param);
    }
    return args;
  }

  void WriteEarlierOutputs() const {
    for (const std::string& name : kOutputs) std::ofstream(dir_ / name) << kEarlier;
  }

  // The message nrwhost must print, unchanged from the service's.
  void ExpectServiceMessage(TFaultSite site, const std::string& err) const {
    if (site != TFaultSite::OutputWrite) {
      EXPECT_EQ(err, "nrwhost: " + FaultMessage(site) + "\n");
      return;
    }
    // A write fails as on a full disk: the output's own message, or the page spool's.
    EXPECT_THAT(err, HasSubstr(SysErrorMessage(ENOSPC)));
    const bool names_an_output =
        err.rfind("nrwhost: Erro ao gravar o arquivo " + dir_.File("r."), 0) == 0;
    const bool names_the_spool =
        err.rfind("nrwhost: Erro no arquivo temporário de páginas em /tmp (escrita)", 0) == 0;
    EXPECT_TRUE(names_an_output || names_the_spool) << err;
  }

  ScratchDir dir_;
};

std::vector<std::string> SortedOutputs() {
  std::vector<std::string> names = kOutputs;
  std::sort(names.begin(), names.end());
  return names;
}

TEST_P(FaultWalkTest, EveryCallFailingEndsTheRunCleanly) {
  const auto& [run, site] = GetParam();
  TFaultInjection faults;
  const std::vector<std::string> args = Args();

  const THostRun counted = RunHostInProcess(args);
  ASSERT_EQ(counted.status, 0) << counted.err;
  const size_t calls = faults.Calls(site);
  const size_t before_print = faults.CallsBeforeFirstPrint(site);
  ASSERT_GT(calls, 0u) << FaultSiteName(site) << " is never called in this run";
  RecordProperty("calls", static_cast<int>(calls));

  size_t usage_failures = 0;
  for (const size_t call : CallsToFail(calls)) {
    SCOPED_TRACE(std::string(FaultSiteName(site)) + ", chamada " + std::to_string(call) + " de " +
                 std::to_string(calls));
    WriteEarlierOutputs();
    const size_t live_before = LiveObjectCount();
    faults.FailAt(site, call);
    const THostRun failed = RunHostInProcess(args);
    ASSERT_TRUE(faults.Fired());
    if (call <= before_print && failed.status == 2) {
      // The host's own reading of a book file (the companies, the checks) before the report
      // starts: a file it cannot read is the user's to mend (host_errors.h).
      ++usage_failures;
    } else {
      EXPECT_EQ(failed.status, 1);
    }
    ExpectServiceMessage(site, failed.err);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(LiveObjectCount(), live_before) << "objects of the failed run left alive";
    EXPECT_EQ(dir_.Entries(), SortedOutputs()) << "a temporary file left behind";
    for (const std::string& name : kOutputs) EXPECT_EQ(ReadFile(dir_ / name), kEarlier) << name;
    if (::testing::Test::HasFailure()) break;  // one failing call tells it; the rest repeat it
  }
  RecordProperty("usage_failures", static_cast<int>(usage_failures));
  std::printf("%s: %zu calls, %zu failed in turn (%zu before the first print, as usage)\n",
              std::string(FaultSiteName(site)).c_str(), calls, CallsToFail(calls).size(),
              usage_failures);
}

std::string WalkName(const ::testing::TestParamInfo<FaultWalkTest::ParamType>& info) {
  std::string site(FaultSiteName(std::get<1>(info.param)));
  if (std::get<1>(info.param) == TFaultSite::OutputWrite) site = "OutputWrite";
  return std::string(std::get<0>(info.param).name) + "_" + site;
}

INSTANTIATE_TEST_SUITE_P(Services, FaultWalkTest,
                         ::testing::Combine(::testing::ValuesIn(WalkRuns()),
                                            ::testing::ValuesIn(kAllFaultSites)),
                         WalkName);

}  // namespace
}  // namespace nrw::test_support
