#include "report/report_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace nrw::report::testing {

std::filesystem::path TestDataDir() {
  return std::filesystem::path(NRW_TEST_DATA_DIR) / "report";
}

std::filesystem::path SmallTemplatePath() {
  return TestDataDir() / "small.json";
}

std::filesystem::path ReportTemplatePath() {
  return std::filesystem::path(NRW_SOURCE_DIR) / "templates" /
         "nFisORTotalComplementarNatureza.json";
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> SplitPages(const std::string& text) {
  std::vector<std::string> pages;
  size_t from = 0;
  for (size_t at = text.find('\f'); at != std::string::npos; at = text.find('\f', from)) {
    pages.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  pages.push_back(text.substr(from));
  return pages;
}

std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer{};
  for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    output.append(buffer.data(), n);
  pclose(pipe);
  return output;
}

bool HaveCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

TDateTime FixedEmission() {
  return TDateTime(EncodeDate(2026, 3, 15).Value + EncodeTime(10, 30, 0, 0).Value);
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nrw-report-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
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
                                                      const std::filesystem::path& template_path) {
  TReportEngineSettings settings;
  settings.Outputs = std::move(outputs);
  settings.Trace = std::move(trace);
  settings.Emissao = FixedEmission();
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

}  // namespace nrw::report::testing
