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
#include "support/scratch_dir.h"
#include "support/test_files.h"

namespace nrw::report::testing {

std::filesystem::path TestDataDir();         // tests/data/report
std::filesystem::path SmallTemplatePath();   // tests/data/report/small.json
std::filesystem::path ReportTemplatePath();  // templates/nFisORTotalComplementarNatureza.json
std::vector<std::string> SplitPages(const std::string& text);  // on form feeds
TDateTime FixedEmission();                                     // 15/03/2026 10:30
// Prints a detail line (section 9) of the small template.
void PrintDetail(TReportEngine& engine, const std::string& descricao, const std::string& valor);

using nrw::testing::HaveCommand;
using nrw::testing::ReadFile;
using nrw::testing::RunCommand;
using nrw::testing::ScratchDir;
using nrw::testing::SplitLines;

class EngineTest : public ::testing::Test {
 protected:
  EngineTest();

  // An engine over the small template unless told otherwise.
  std::unique_ptr<TReportEngine> MakeEngine(
      std::vector<std::filesystem::path> outputs = {}, std::filesystem::path trace = {},
      const std::filesystem::path& template_path = SmallTemplatePath());
  ScratchDir dir_;
  TnClientDataSetMem empresas_;
  int pdf_threads_ = 0;  // of the engines made next
};

}  // namespace nrw::report::testing
