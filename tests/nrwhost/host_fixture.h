// Shared set-up of the nrwhost tests: a scratch folder per test, one small demo database per
// test program (three companies, 2000 tax rows), and the host run inside the scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host_runner.h"
#include "support/test_files.h"

namespace nrw::nrwhost::test_support {

inline constexpr const char* kNow = "22/12/2026 09:00";

using nrw::test_support::ReadFile;
using nrw::test_support::SplitLines;
// The column `column` of every row of a query on a SQLite file.
std::vector<std::string> QueryColumn(const std::filesystem::path& database, const std::string& sql,
                                     int column = 0);

// A copy of the report's template in `dir` (modelo.json) changed by `change`; its path.
std::string ChangedTemplate(const std::filesystem::path& dir,
                            const std::function<void(nlohmann::json&)>& change);

// The text with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to);

// A field of `nrwhost dialog`'s first table: its value and "sim"/"não" for enabled and required.
struct FieldState {
  std::string value;
  std::string enabled;
  std::string required;
};
// The rows of the listing's first table by field name.
std::map<std::string, FieldState> ParseDialogListing(const std::string& listing);

class HostTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static const std::filesystem::path& DemoDatabase();

 protected:
  HostTest();
  ~HostTest() override;

  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
  std::string PathText(const std::string& name) const { return Path(name).string(); }
  HostResult Host(const std::vector<std::string>& args) const { return RunHost(args, dir_); }
  HostResult HostAsGiven(const std::vector<std::string>& args) const {
    return RunHostAsGiven(args, dir_);
  }
  // `nrwhost run` on the demo database with a fixed emission time, plus `args`.
  HostResult Run(const std::vector<std::string>& args) const;
  std::vector<std::string> Entries() const;  // file names in the scratch folder, sorted

  std::filesystem::path dir_;
};

}  // namespace nrw::nrwhost::test_support
