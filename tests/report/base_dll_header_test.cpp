// The plug-in base class over the engine, and the page header object.
#include <gtest/gtest.h>

#include <regex>

#include "nrw/report/cabecalho_relatorio.h"
#include "nrw/report/nrw_base_dll.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/services/power_param.h"
#include "report_fixture.h"
#include "rtl/utf8.h"

namespace nrw::report::test_support {
namespace {

class BaseDllTest : public EngineTest {};

TEST_F(BaseDllTest, RepParamPrefersAPrintParameterToTheDialogField) {
  auto engine = MakeEngine();
  TnrwBaseDll report(*engine);
  EXPECT_EQ(&report.Empresas(), &empresas_);
  EXPECT_EQ(&report.Report(), engine.get());
  EXPECT_EQ(report.RepParam("pModelo"), "1");
  EXPECT_EQ(report.RepParam("pDataInicial"), "01/01/2026");
  EXPECT_EQ(report.RepParam("pCodigoEstab"), "");
  EXPECT_EQ(report.RepParam("RNenhum"), "");

  engine->GetParams().Param("pModelo").SetValue("2");
  EXPECT_EQ(report.RepParam("pModelo"), "2") << "the dialog's current value";
  report.RepParam("pModelo", "7");
  EXPECT_EQ(report.RepParam("pModelo"), "7") << "a print parameter of the same name wins";
  EXPECT_EQ(engine->GetParams().Param("pModelo").AsString(), "2") << "the dialog is untouched";

  report.RepParam("RQuebra", "- Entradas");
  EXPECT_EQ(report.RepParam("rquebra"), "- Entradas");
  report.RepParam("RQuebra", "");
  std::string value = "x";
  EXPECT_TRUE(engine->FindPrintParam("RQuebra", value)) << "set to the empty text is still set";
  EXPECT_EQ(value, "");
  EXPECT_FALSE(engine->FindPrintParam("pDataInicial", value));
}

TEST_F(BaseDllTest, RepEndOfPageEndsThePageOnlyWhenAsked) {
  auto engine = MakeEngine();
  TnrwBaseDll report(*engine);
  engine->RepPrintSection(9);
  report.RepEndOfPage(false);
  EXPECT_TRUE(engine->CanPrintSection(9));
  report.RepEndOfPage(true);
  EXPECT_FALSE(engine->CanPrintSection(9));
  EXPECT_EQ(engine->PageCount(), 1);
}

TEST_F(BaseDllTest, TheBaseSlotsDoNothing) {
  auto engine = MakeEngine();
  TnrwBaseDll report(*engine);
  EXPECT_EQ(report.Versao(), "");
  TnpqParamItem& item = engine->GetParams().Param("pModelo");
  report.ImprimirInterno();
  report.DoParamChange(nullptr, item);
  report.DoZebradoBeforeSection(nullptr, 1);
  EXPECT_EQ(engine->PageCount(), 0);
  EXPECT_FALSE(engine->CanPrintSection(9));
}

// A report that is not the engine: the header has nothing to print into.
class OtherReport final : public TnrwReport {
 public:
  void RepPrintSection(int) override {}
  bool CanPrintSection(int) override { return false; }
  TnrwLabel& LabelByName(std::string_view) override { throw Exception("none"); }
  void SetObjCaption(std::string_view, std::string_view) override {}
  void CSLShowProgress(int, int) override {}
  TSectionEvent& OnBeforeSection() override { return event_; }
  TnpqPowerParam& GetParams() override { return params_; }
  TDataSet& Empresas() override { throw Exception("none"); }
  bool FindPrintParam(std::string_view, std::string&) const override { return false; }
  void SetPrintParam(std::string_view, std::string_view) override {}
  void EndOfPage() override {}

 private:
  TSectionEvent event_;
  TnpqPowerParam params_;
};

TEST(CabecalhoRelatorio, OnAReportThatIsNotTheEngineRaisesEInvalidCast) {
  OtherReport other;
  TnCabecalhoRelatorio header(other, false, false, false, false, false, TVariantArray{11, 11}, 12,
                              1, 1, "", "", false);
  EXPECT_THROW(header.Executar(1), EInvalidCast);
  EXPECT_THROW(header.ImpressaoCabecalho(), EInvalidCast);
}

class HeaderTest : public EngineTest {
 protected:
  // The page header text of a one-line run with the report template.
  std::string HeaderOf(int company, const std::string& estabelecimentos) {
    const auto out = dir_ / ("h" + std::to_string(++runs_) + ".txt");
    auto engine = MakeEngine({out}, {}, ReportTemplatePath());
    TnCabecalhoRelatorio header(*engine, false, false, false, false, false, TVariantArray{11, 11},
                                12, 1, 1, estabelecimentos, "", false);
    engine->OnBeforeSection() = TSectionEvent{[&header](TObject*, int section) {
                                                if (section == 1) header.ImpressaoCabecalho();
                                              },
                                              nullptr};
    header.Executar(company);
    engine->SetPrintParam("RTipo", " - Saída");
    engine->RepPrintSection(9);
    engine->Finish();
    return ReadFile(out);
  }
  int runs_ = 0;
};

TEST_F(HeaderTest, ThePageHeaderShowsCompanyTitlePeriodSelectionPageAndEmission) {
  const std::vector<std::string> lines = SplitLines(HeaderOf(1, ""));
  ASSERT_GE(lines.size(), 4u);
  // Left and right halves of a line, the right one ending at the last column (786 pt / 6).
  const auto expect_line = [](const std::string& line, const std::string& left,
                              const std::string& right) {
    EXPECT_EQ(line.rfind(left, 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - right.size()), right) << line;
    EXPECT_EQ(unicode::DecodeUtf8(line).size(), 131u) << line;
  };
  expect_line(lines[0], "Empresa: 1 - Comercial Aurora Ltda ", " Emissão: 15/03/2026 10:30");
  expect_line(lines[1], "CNPJ: 12.345.678/0001-90 ", " Página 1 de 1");
  // The default period: the month before the emission.
  expect_line(lines[3], "Período: 01/02/2026 a 28/02/2026 ", " Estabelecimentos: todos");
  EXPECT_NE(lines[2].find("Totais Complementares por Natureza de Operação - Saída"),
            std::string::npos);
}

TEST_F(HeaderTest, AnEstablishmentSelectionAndAnUnknownCompanyShowAsTheyAre) {
  const std::string text = HeaderOf(7, "1,3-5");
  EXPECT_TRUE(std::regex_search(text, std::regex("^Empresa: 7 +Emissão"))) << text;
  EXPECT_EQ(text.find("CNPJ"), std::string::npos);
  EXPECT_NE(text.find("Estabelecimentos: 1,3-5"), std::string::npos);
}

}  // namespace
}  // namespace nrw::report::test_support
