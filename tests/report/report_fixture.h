// Shared set-up of the report engine tests: a scratch folder, a companies dataset, the small
// test template and an engine writing into the folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nrw/data/client_dataset_mem.h"
#include "nrw/report/engine.h"
#include "nrw/report/report_template.h"
#include "support/scratch_dir.h"
#include "support/test_files.h"

namespace nrw::report::test_support {

std::filesystem::path GoldenDir();           // tests/golden/report
std::filesystem::path SmallTemplatePath();   // tests/fixtures/report/small.json
std::filesystem::path ReportTemplatePath();  // templates/nFisORTotalComplementarNatureza.json
TDateTime FixedEmission();                   // 15/03/2026 10:30
// Prints a detail line (section 9) of the small template.
void PrintDetail(TReportEngine& engine, const std::string& descricao, const std::string& valor);

using nrw::test_support::HaveCommand;
using nrw::test_support::ReadFile;
using nrw::test_support::RunCommand;
using nrw::test_support::ScratchDir;
using nrw::test_support::SplitLines;
using nrw::test_support::SplitPages;

class EngineTest : public ::testing::Test {
 protected:
  EngineTest();

  // An engine over the small template unless told otherwise.
  std::unique_ptr<TReportEngine> MakeEngine(
      std::vector<std::filesystem::path> outputs = {}, std::filesystem::path trace = {},
      const std::filesystem::path& template_path = SmallTemplatePath(),
      std::filesystem::path keep_pages = {});
  ScratchDir dir_;
  TnClientDataSetMem empresas_;
  int pdf_threads_ = 0;     // of the engines made next
  bool keep_text_ = false;  // the same: with keep_pages, their text too
};

}  // namespace nrw::report::test_support
