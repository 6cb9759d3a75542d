// docs/dados.md, the data dictionary, holds: it describes every column the report reads, and
// its worked example (an ERP's own tables reached through views) runs as written and prints
// what the text says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "book/book_dictionary.h"
#include "host_fixture.h"
#include "nrw/book/tax_kinds.h"
#include "nrw/data/connection.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::HasSubstr;

std::string Dictionary() {
  return ReadFile(std::filesystem::path(NRW_SOURCE_DIR) / "docs" / "dados.md");
}

// The text of the fenced blocks of a language, from `from` on.
std::vector<std::string> Blocks(const std::string& text, const std::string& language, size_t from) {
  std::vector<std::string> blocks;
  const std::string open = "```" + language + "\n";
  for (size_t at = text.find(open, from); at != std::string::npos; at = text.find(open, at)) {
    const size_t begin = at + open.size();
    const size_t end = text.find("```", begin);
    blocks.push_back(text.substr(begin, end - begin));
    at = end + 3;
  }
  return blocks;
}

// A line with its leading and trailing blanks gone and every run of blanks made one.
std::string Squeezed(const std::string& line) {
  std::istringstream words(line);
  std::string result;
  for (std::string word; words >> word;) result += (result.empty() ? "" : " ") + word;
  return result;
}

TEST(DataDictionary, DescribesEveryColumnTheReportReads) {
  const std::string text = Dictionary();
  for (const TBookTable& table : BookTables()) {
    SCOPED_TRACE(std::string(table.Name));
    const size_t section = text.find(std::string(table.Name));
    ASSERT_NE(section, std::string::npos);
    for (const TBookColumn& column : table.Columns) {
      EXPECT_NE(text.find("`" + std::string(column.Name) + "`"), std::string::npos) << column.Name;
    }
  }
  for (const TTaxKind& kind : StandardTaxKinds()) {
    EXPECT_THAT(text, HasSubstr("| " + std::to_string(kind.Code) + " | " + kind.Name + " | " +
                                kind.ShortName + " |"))
        << "the kinds init writes";
  }
}

using DataDictionaryExample = HostTest;

TEST_F(DataDictionaryExample, AnErpReachedThroughViewsPrintsAsTheTextSays) {
  const std::string text = Dictionary();
  const size_t example = text.find("## Exemplo");
  ASSERT_NE(example, std::string::npos);
  const std::vector<std::string> sql = Blocks(text, "sql", example);
  ASSERT_EQ(sql.size(), 3u) << "tables, rows and views";
  {
    const auto erp = OpenConnection(PathText("erp.sqlite"), false);
    for (const std::string& block : sql) erp->ExecuteScript(block);
  }

  const HostResult check = Host({"check", "--db", PathText("erp.sqlite")});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_THAT(check.out, HasSubstr("O banco está pronto para o relatório."));

  const HostResult run = Host({"run", "--db", PathText("erp.sqlite"), "--now", kNow, "--param",
                               "pModelo=1", "--param", "pDataInicial=01/03/2026", "--param",
                               "pDataFinal=31/03/2026", "--out", PathText("marco.txt")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> printed;
  for (const std::string& line : SplitLines(ReadFile(Path("marco.txt")))) {
    printed.push_back(Squeezed(line));
  }
  const std::vector<std::string> shown = Blocks(text, "text", example);
  ASSERT_EQ(shown.size(), 1u);
  for (const std::string& line : SplitLines(shown.front())) {
    if (Squeezed(line).empty()) continue;
    EXPECT_NE(std::find(printed.begin(), printed.end(), Squeezed(line)), printed.end())
        << "not printed: " << line;
  }
  const std::string report = ReadFile(Path("marco.txt"));
  EXPECT_THAT(report, ::testing::Not(HasSubstr("9003"))) << "the April note stays out";
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
