// Every service the plug-in calls failing once, in-process: the failure leaves the plug-in with
// the service's own exception and message, and the host's companies dataset, which the report
// walks and which outlives it, as it was: the same index, no range, every row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/fault_points.h"
#include "nrw/rtl/object.h"
#include "plugin/nrwBaseDllReg.h"
#include "report_harness.h"
#include "support/fault_injector.h"
#include "support/fiscal_database.h"
#include "support/scratch_dir.h"

namespace nrw::plugin {
namespace {

using nrw::test_support::TFaultInjection;

std::string FixtureBook() {
  return nrw::test_support::FixtureDatabase(
      nrw::test_support::TBackend::SQLite, "fiscal",
      [](IConnection& connection, const TSchemaLayout& layout) {
        nrw::test_support::WriteFiscalFixture(connection, layout);
      });
}

struct TStateRun {
  const char* name;
  std::vector<std::pair<std::string, std::string>> dialog;
  bool firedac;
};

class FaultStateTest : public ::testing::TestWithParam<std::tuple<TStateRun, TFaultSite>> {
 protected:
  // One run of Imprimir on companies 1 and 2 whose `call`th call of `site` fails (0: none); the
  // exception of the run, if any. Calls are counted from the run's start, the test's own set-up
  // of the companies left out.
  std::exception_ptr Run(TFaultSite site, size_t call) {
    const auto& run = std::get<0>(GetParam());
    RelatorioDeTeste relatorio({1, 2}, pasta_ / "trace.jsonl");
    relatorio.Empresas().SetIndexFieldNames("CODIGOEMPRESA");
    relatorio.Empresas().Last();
    relatorio.Dialogo("pDataInicial", "01/01/2026");
    relatorio.Dialogo("pDataFinal", "31/01/2026");
    for (const auto& [name, value] : run.dialog) relatorio.Dialogo(name, value);
    faults_.FailAt(site, call);
    std::exception_ptr failure;
    try {
      Imprimir(relatorio.Endereco());
      relatorio.Motor().Finish();
    } catch (...) {
      failure = std::current_exception();
    }
    EXPECT_EQ(relatorio.Empresas().IndexFieldNames(), "CODIGOEMPRESA");
    EXPECT_EQ(relatorio.Empresas().RecordCount(), 2) << "a range left on the companies";
    relatorio.Empresas().First();
    EXPECT_EQ(relatorio.Empresas().FieldByName("CODIGOEMPRESA").AsInteger(), 1);
    return failure;
  }

  nrw::test_support::ScratchDir pasta_;
  TFaultInjection faults_;
};

TEST_P(FaultStateTest, EveryCallFailingLeavesTheCompaniesAsTheyWere) {
  const auto& [run, site] = GetParam();
  const ConexaoDeTeste conexao(FixtureBook(), run.firedac);
  ASSERT_EQ(Run(site, 0), nullptr);
  const size_t calls = faults_.Calls(site);
  ASSERT_GT(calls, 0u) << FaultSiteName(site) << " is never called in this run";
  for (const size_t call : nrw::test_support::CallsToFail(calls)) {
    SCOPED_TRACE(std::string(FaultSiteName(site)) + ", chamada " + std::to_string(call));
    const size_t live_before = LiveObjectCount();
    const std::exception_ptr failure = Run(site, call);
    ASSERT_TRUE(faults_.Fired());
    ASSERT_NE(failure, nullptr);
    try {
      std::rethrow_exception(failure);
    } catch (const Exception& error) {
      if (site != TFaultSite::OutputWrite) {
        EXPECT_EQ(error.Message(), FaultMessage(site));
      }
    } catch (...) {
      ADD_FAILURE() << "not the platform's Exception";
    }
    EXPECT_EQ(LiveObjectCount(), live_before);
    if (::testing::Test::HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Services, FaultStateTest,
    ::testing::Combine(::testing::Values(TStateRun{"Detalhado", {{"pModelo", "1"}}, false},
                                         TStateRun{"ResumidoQuebra2FireDAC",
                                                   {{"pModelo", "2"}, {"pQuebra", "2"}},
                                                   true}),
                       ::testing::ValuesIn(nrw::test_support::kAllFaultSites)),
    [](const auto& info) {
      const TFaultSite site = std::get<1>(info.param);
      return std::string(std::get<0>(info.param).name) + "_" +
             (site == TFaultSite::OutputWrite ? "OutputWrite" : std::string(FaultSiteName(site)));
    });

}  // namespace
}  // namespace nrw::plugin
