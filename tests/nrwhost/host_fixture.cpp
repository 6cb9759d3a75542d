#include "host_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>

#include "demo/demo_database.h"
#include "nrw/data/connection.h"
#include "nrw/services/data_services.h"

namespace nrw::nrwhost::test_support {
namespace {

std::filesystem::path NewScratchFolder() {
  static std::atomic<int> counter{0};
  auto path = std::filesystem::temp_directory_path() /
              ("nrw-host-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

std::filesystem::path& SuiteDatabase() {
  static std::filesystem::path path;
  return path;
}

}  // namespace

std::string ChangedTemplate(const std::filesystem::path& dir,
                            const std::function<void(nlohmann::json&)>& change) {
  std::ifstream in(std::filesystem::path(NRW_SOURCE_DIR) / "templates" /
                   "nFisORTotalComplementarNatureza.json");
  nlohmann::json json = nlohmann::json::parse(in);
  change(json);
  const std::filesystem::path path = dir / "modelo.json";
  std::ofstream(path) << json.dump();
  return path.string();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::string> QueryColumn(const std::filesystem::path& database, const std::string& sql,
                                     int column) {
  const auto connection = OpenConnection(database.string(), true);
  const auto dataset = ExecutarSQL(sql, {}, true, true, -1, {}, connection.get());
  std::vector<std::string> values;
  for (dataset->First(); !dataset->Eof(); dataset->Next()) {
    values.push_back(dataset->Fields(column).AsString());
  }
  return values;
}

// Name, then an optional value, then "sim"/"não" twice; the table ends at the first empty line.
std::map<std::string, FieldState> ParseDialogListing(const std::string& listing) {
  std::map<std::string, FieldState> fields;
  const std::vector<std::string> lines = SplitLines(listing);
  for (size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) {
    std::istringstream in(lines[i]);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.size() < 3) continue;
    const std::string value = words.size() >= 4 ? words[1] : "";
    fields[words[0]] = {value, words[words.size() - 2], words.back()};
  }
  return fields;
}

HostTest::HostTest() : dir_(NewScratchFolder()) {}

HostTest::~HostTest() {
  std::error_code error;
  std::filesystem::remove_all(dir_, error);
}

void HostTest::SetUpTestSuite() {
  if (!SuiteDatabase().empty()) return;
  static const std::filesystem::path folder = NewScratchFolder();
  SuiteDatabase() = folder / "demo.sqlite";
  demo::TDemoOptions options;
  options.Rows = 2000;
  options.Seed = 7;
  demo::GerarBancoDemo(SuiteDatabase().string(), options);
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  });
}

const std::filesystem::path& HostTest::DemoDatabase() {
  return SuiteDatabase();
}

HostResult HostTest::Run(const std::vector<std::string>& args) const {
  std::vector<std::string> all{"run", "--db", DemoDatabase().string(), "--now", kNow};
  all.insert(all.end(), args.begin(), args.end());
  return Host(all);
}

std::vector<std::string> HostTest::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace nrw::nrwhost::test_support
