// Shared set-up of the report engine tests: a scratch folder, a companies dataset, the small
// test template and an engine writing into the folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/client_dataset_mem.h"
#include "report/engine.h"
#include "report/report_template.h"

namespace nrw::report::testing {

std::filesystem::path TestDataDir();         // tests/data/report
std::filesystem::path SmallTemplatePath();   // tests/data/report/small.json
std::filesystem::path ReportTemplatePath();  // templates/nFisORTotalComplementarNatureza.json
std::string ReadFile(const std::filesystem::path& path);
std::vector<std::string> SplitLines(const std::string& text);
std::vector<std::string> SplitPages(const std::string& text);  // on form feeds
// Output of a command (stdout), empty when it cannot run.
std::string RunCommand(const std::string& command);
bool HaveCommand(const std::string& name);
TDateTime FixedEmission();  // 15/03/2026 10:30
// Prints a detail line (section 9) of the small template.
void PrintDetail(TReportEngine& engine, const std::string& descricao, const std::string& valor);

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  std::vector<std::string> Entries() const;  // file names, sorted

 private:
  std::filesystem::path path_;
};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest();

  // An engine over the small template unless told otherwise.
  std::unique_ptr<TReportEngine> MakeEngine(
      std::vector<std::filesystem::path> outputs = {}, std::filesystem::path trace = {},
      const std::filesystem::path& template_path = SmallTemplatePath());
  ScratchDir dir_;
  TnClientDataSetMem empresas_;
};

}  // namespace nrw::report::testing
