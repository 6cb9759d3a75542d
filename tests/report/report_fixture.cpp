#include "report_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace nrw::report::test_support {

std::filesystem::path GoldenDir() {
  return std::filesystem::path(NRW_GOLDEN_DIR) / "report";
}

std::filesystem::path SmallTemplatePath() {
  return std::filesystem::path(NRW_FIXTURE_DIR) / "report" / "small.json";
}

std::filesystem::path ReportTemplatePath() {
  return std::filesystem::path(NRW_SOURCE_DIR) / "templates" /
         "nFisORTotalComplementarNatureza.json";
}

TDateTime FixedEmission() {
  return TDateTime(EncodeDate(2026, 3, 15).Value + EncodeTime(10, 30, 0, 0).Value);
}

EngineTest::EngineTest() {
  empresas_.FieldDefs().Add("CODIGOEMPRESA", TFieldType::ftInteger);
  empresas_.CreateDataSet();
  empresas_.Append();
  empresas_.FieldByName("CODIGOEMPRESA").SetAsInteger(1);
  empresas_.Post();
}

std::unique_ptr<TReportEngine> EngineTest::MakeEngine(std::vector<std::filesystem::path> outputs,
                                                      std::filesystem::path trace,
                                                      const std::filesystem::path& template_path,
                                                      std::filesystem::path keep_pages) {
  TReportEngineSettings settings;
  settings.KeepPages = std::move(keep_pages);
  settings.Outputs = std::move(outputs);
  settings.Trace = std::move(trace);
  settings.Emissao = FixedEmission();
  settings.PdfThreads = pdf_threads_;
  settings.KeepText = keep_text_;
  settings.LookupCompany = [](int codigo) -> std::optional<TCompanyInfo> {
    if (codigo == 1) return TCompanyInfo{"Comercial Aurora Ltda", "12345678000190"};
    return std::nullopt;
  };
  return std::make_unique<TReportEngine>(LoadReportTemplate(template_path), empresas_,
                                         std::move(settings));
}

void PrintDetail(TReportEngine& engine, const std::string& descricao, const std::string& valor) {
  engine.SetPrintParam("RDescricao", descricao);
  engine.SetPrintParam("RValor", valor);
  engine.RepPrintSection(9);
}

}  // namespace nrw::report::test_support
