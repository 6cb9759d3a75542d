// The pages of the demo book as printed: no page ends with a heading, none opens with a lone
// total, a page that goes on with a movement says so; and one file per company.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <regex>

#include "nrwhost/host_fixture.h"

namespace nrw::nrwhost::test_support {
namespace {

using nrw::test_support::RunCommand;
using nrw::test_support::SplitPages;
using ::testing::HasSubstr;

constexpr size_t kHeaderLines = 8;  // company, CNPJ, title, period, selection, rule, captions, rule

// The page's lines between its header and its footer that are not blank, without indentation.
std::vector<std::string> BodyLines(const std::string& page) {
  const std::vector<std::string> lines = SplitLines(page);
  size_t footer = lines.size();
  while (footer > 0 && lines[footer - 1].find("-----") != 0) --footer;
  std::vector<std::string> body;
  for (size_t i = kHeaderLines; i + 1 < footer; ++i) {
    const size_t first = lines[i].find_first_not_of(' ');
    if (first != std::string::npos) body.push_back(lines[i].substr(first));
  }
  return body;
}

bool HasAmounts(const std::string& line) {
  return std::regex_search(line, std::regex("[0-9],[0-9][0-9]$"));
}

// Break headings and sub-break lines, which print without amounts.
bool IsHeading(const std::string& line) {
  static const std::regex heading(
      "^(- Entradas|- Saídas|Natureza: |Filial: |Operação |[0-9]{4}  )");
  return !HasAmounts(line) && std::regex_search(line, heading);
}

bool IsTotal(const std::string& line) {
  return line.starts_with("Total") || line.starts_with("***");
}

bool IsContinuation(const std::string& line) {
  return line.ends_with(" (continuação)");
}

class DemoPagesTest : public HostTest,
                      public ::testing::WithParamInterface<std::vector<std::string>> {
 protected:
  std::string Print() const {
    std::vector<std::string> args = {"--out", PathText("r.txt")};
    for (const std::string& param : GetParam()) {
      args.push_back("--param");
      args.push_back(param);
    }
    const HostResult result = Run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    return ReadFile(Path("r.txt"));
  }
};

TEST_P(DemoPagesTest, NoPageEndsWithAHeadingAndNoneOpensWithALoneTotal) {
  const std::vector<std::string> pages = SplitPages(Print());
  ASSERT_GT(pages.size(), 20u) << "enough pages to see page breaks";
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    std::vector<std::string> body = BodyLines(pages[p]);
    ASSERT_FALSE(body.empty());
    EXPECT_FALSE(IsHeading(body.back())) << body.back();
    if (IsContinuation(body.front())) body.erase(body.begin());
    ASSERT_FALSE(body.empty());
    EXPECT_FALSE(IsTotal(body.front())) << body.front();
  }
}

TEST_P(DemoPagesTest, APageThatGoesOnWithAMovementSaysWhichOne) {
  const std::vector<std::string> pages = SplitPages(Print());
  std::string movement;  // the movement in force at the end of the page before
  std::string company;
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const std::string page_company = SplitLines(pages[p]).front().substr(0, 30);
    if (page_company != company) movement.clear();  // a company begins on its own page
    company = page_company;
    const std::vector<std::string> body = BodyLines(pages[p]);
    const std::string& first = body.front();
    if (!movement.empty() && !first.starts_with("- ")) {
      ADD_FAILURE() << "goes on with " << movement << " without saying so: " << first;
    }
    if (IsContinuation(first)) {
      EXPECT_EQ(first, movement + " (continuação)");
    }
    for (const std::string& line : body) {
      if (line == "- Entradas" || line == "- Saídas") movement = line;
      if (line.starts_with("Total de Entradas") || line.starts_with("Total de Saídas")) {
        movement.clear();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DemoPagesTest,
    ::testing::Values(std::vector<std::string>{"pModelo=1"}, std::vector<std::string>{"pModelo=2"},
                      std::vector<std::string>{"pModelo=2", "pDetalharNoEstado=1"},
                      std::vector<std::string>{"pModelo=1", "pQuebra=2",
                                               "pQuebraInicialPorOperacao=1"}),
    [](const auto& info) {
      std::string name;
      for (const std::string& param : info.param) {
        for (const char c : param) {
          if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        }
      }
      return name;
    });

using CompanyFilesTest = HostTest;

TEST_F(CompanyFilesTest, OneFilePerCompanyEachNumberingItsOwnPages) {
  const HostResult result =
      Run({"--param", "pModelo=2", "--out", PathText("todas.txt"), "--out",
           PathText("resumo-{empresa}.txt"), "--out", PathText("resumo-{empresa}.pdf")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Entries(), (std::vector<std::string>{"resumo-1.pdf", "resumo-1.txt", "resumo-2.pdf",
                                                 "resumo-2.txt", "resumo-3.pdf", "resumo-3.txt",
                                                 "todas.txt"}));
  const std::vector<std::string> all = SplitPages(ReadFile(Path("todas.txt")));
  size_t next = 0;
  for (int company = 1; company <= 3; ++company) {
    SCOPED_TRACE("empresa " + std::to_string(company));
    const std::string name = "resumo-" + std::to_string(company);
    const std::vector<std::string> own = SplitPages(ReadFile(Path(name + ".txt")));
    EXPECT_THAT(result.out,
                HasSubstr(PathText(name + ".txt") + " (" + std::to_string(own.size()) + " página"));
    EXPECT_THAT(RunCommand("pdfinfo '" + PathText(name + ".pdf") + "'"),
                HasSubstr(" " + std::to_string(own.size()) + "\n"));
    for (size_t p = 0; p < own.size(); ++p, ++next) {
      ASSERT_LT(next, all.size());
      EXPECT_THAT(own[p], HasSubstr("Empresa: " + std::to_string(company) + " - "));
      const std::string numbered =
          "Página " + std::to_string(p + 1) + " de " + std::to_string(own.size());
      EXPECT_THAT(own[p], HasSubstr(numbered));
      EXPECT_EQ(BodyLines(own[p]), BodyLines(all[next])) << "the same page as in the whole report";
    }
  }
  EXPECT_EQ(next, all.size()) << "every page in one company's file";
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
