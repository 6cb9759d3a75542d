// The pages of the demo book as printed: no page ends with a heading, none opens with a lone
// total, a page that goes on with a movement says so; and one file per company.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>

#include "host_fixture.h"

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

// Looks for a decimal comma and two digits at the very end of the line, as in "1.234,56".
bool HasAmounts(const std::string& line) {
  return std::regex_search(line, std::regex("[0-9],[0-9][0-9]$"));
}

// Break headings and sub-break lines, which print without amounts.
bool IsHeading(const std::string& line) {
  // The anchor works because BodyLines has removed the indentation. The last alternative takes
  // four digits followed by two spaces.
  static const std::regex heading(
      "^(- Entradas|- Saídas|Natureza: |Filial: |Operação |[0-9]{4}  )");
  // A line that starts like a heading but ends in an amount carries figures of its own, so it may
  // close a page.
  return !HasAmounts(line) && std::regex_search(line, heading);
}

bool IsTotal(const std::string& line) {
  return line.starts_with("Total") || line.starts_with("***");
}

bool IsContinuation(const std::string& line) {
  return line.ends_with(" (continuação)");
}

// The parameter is a list of name=value settings, each passed to the run as its own --param.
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
    // EXPECT is used because ASSERT cannot return from a function that yields a value.
    EXPECT_EQ(result.status, 0) << result.err;
    return ReadFile(Path("r.txt"));
  }
};

TEST_P(DemoPagesTest, NoPageEndsWithAHeadingAndNoneOpensWithALoneTotal) {
  const std::vector<std::string> pages = SplitPages(Print());
  // With few pages, the checks below could pass without meeting a difficult break.
  ASSERT_GT(pages.size(), 20u) << "enough pages to see page breaks";
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    std::vector<std::string> body = BodyLines(pages[p]);
    ASSERT_FALSE(body.empty());
    EXPECT_FALSE(IsHeading(body.back())) << body.back();
    // The continuation line is set aside so that the line behind it is judged: "- Entradas
    // (continuação)" followed directly by a total still counts as a lone total. A page holding
    // nothing else fails the next assertion, which also guards front().
    if (IsContinuation(body.front())) body.erase(body.begin());
    ASSERT_FALSE(body.empty());
    EXPECT_FALSE(IsTotal(body.front())) << body.front();
  }
}

// Carries the open movement from page to page. A heading sets it, and its total or a new company
// clears it, so a page that begins while it is set must open with a movement line.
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
    // Either a new movement or a continuation line satisfies this, since both start with "- ".
    if (!movement.empty() && !first.starts_with("- ")) {
      ADD_FAILURE() << "goes on with " << movement << " without saying so: " << first;
    }
    // With "- Saídas" in force, only "- Saídas (continuação)" is accepted. A continuation line
    // when no movement is open fails too.
    if (IsContinuation(first)) {
      EXPECT_EQ(first, movement + " (continuação)");
    }
    for (const std::string& line : body) {
      // The match is exact, so a continuation line leaves the state as it was.
      if (line == "- Entradas" || line == "- Saídas") movement = line;
      if (line.starts_with("Total de Entradas") || line.starts_with("Total de Saídas")) {
        movement.clear();
      }
    }
  }
}

// A break line of the report as the text shows it: its indent and caption.
struct Heading {
  int Rank;  // 0: a movement, which only another movement ends; 1: any other break
  size_t Indent;
  std::string Text;
};

// The break lines in force after each line, as a reader follows them: a break line ends those
// of its rank at its indent or deeper (and a movement every other), a totals line those
// indented further than it.
void Follow(std::vector<Heading>& open, const std::string& line) {
  const size_t indent = line.find_first_not_of(' ');
  if (indent == std::string::npos) return;
  const std::string text = line.substr(indent);
  if (IsContinuation(text)) return;
  static const std::regex cfop_line("^[0-9]\\.[0-9]{3}(\\.[0-9]{3})?  ");
  if (IsHeading(text) || (!HasAmounts(text) && std::regex_search(text, cfop_line))) {
    const int rank = text.starts_with("- ") ? 0 : 1;
    while (!open.empty() && (open.back().Rank > rank ||
                             (open.back().Rank == rank && open.back().Indent >= indent))) {
      open.pop_back();
    }
    open.push_back({rank, indent, text});
  } else if (IsTotal(text)) {
    while (!open.empty() && open.back().Rank > 0 && open.back().Indent > indent) open.pop_back();
  }
}

// "Natureza: 1.407  Compra de mercadoria… (continuação)" repeats a caption cut to its width.
bool Repeats(const std::string& line, const std::string& heading) {
  const std::string suffix = " (continuação)";
  if (!line.ends_with(suffix)) return false;
  const std::string shown = line.substr(0, line.size() - suffix.size());
  if (shown == heading) return true;
  const std::string ellipsis = "…";
  return shown.ends_with(ellipsis) &&
         heading.starts_with(shown.substr(0, shown.size() - ellipsis.size()));
}

TEST_P(DemoPagesTest, APageThatGoesOnInsideABlockRepeatsEveryHeadingAboveIt) {
  const std::vector<std::string> pages = SplitPages(Print());
  std::vector<Heading> open;
  std::string company;
  int repeated = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const std::vector<std::string> lines = SplitLines(pages[p]);
    if (lines.front().substr(0, 30) != company) open.clear();  // a company opens a page
    company = lines.front().substr(0, 30);
    std::vector<std::string> body;
    for (size_t i = kHeaderLines; i + 2 < lines.size(); ++i) {
      if (lines[i].find_first_not_of(' ') != std::string::npos) body.push_back(lines[i]);
    }
    size_t first = 0;
    while (first < body.size() && IsContinuation(body[first])) ++first;
    ASSERT_LT(first, body.size());
    // The headings in force, but those the page's first line ends when it is a heading itself.
    std::vector<Heading> expected = open;
    const std::string opening = body[first].substr(body[first].find_first_not_of(' '));
    std::vector<Heading> after = open;
    Follow(after, body[first]);
    if (!after.empty() && after.back().Text == opening) {
      expected.assign(after.begin(), after.end() - 1);
    }
    ASSERT_EQ(first, expected.size()) << body[first];
    for (size_t i = 0; i < first; ++i) {
      const std::string shown = body[i].substr(body[i].find_first_not_of(' '));
      EXPECT_TRUE(Repeats(shown, expected[i].Text)) << shown << " for " << expected[i].Text;
      EXPECT_EQ(body[i].find_first_not_of(' '), expected[i].Indent) << shown;
      ++repeated;
    }
    for (const std::string& line : body) Follow(open, line);
  }
  EXPECT_GT(repeated, 0) << "pages that go on inside a block";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DemoPagesTest,
    ::testing::Values(std::vector<std::string>{"pModelo=1"}, std::vector<std::string>{"pModelo=2"},
                      std::vector<std::string>{"pModelo=2", "pDetalharNoEstado=1"},
                      std::vector<std::string>{"pModelo=1", "pQuebra=2",
                                               "pQuebraInicialPorOperacao=1"}),
    [](const auto& info) {
      // Test names allow only letters and digits here, so "pModelo=2" with "pDetalharNoEstado=1"
      // becomes "pModelo2pDetalharNoEstado1".
      std::string name;
      for (const std::string& param : info.param) {
        for (const char c : param) {
          // The cast matters because isalnum is undefined for negative char values.
          if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        }
      }
      return name;
    });

using TotalsWeightTest = HostTest;

// In the summary the totals stand out by their weight, not every line: "Total ..." and "***"
// lines bold, the lines they sum regular; a long caption keeps a readable size.
TEST_F(TotalsWeightTest, TotalsAreBoldAndTheLinesTheySumAreNot) {
  const HostResult result = Run({"--param", "pModelo=2", "--out", PathText("r.pdf")});
  ASSERT_EQ(result.status, 0) << result.err;
  // pdftohtml marks bold text with <b>; sizes are in pixels at 1.5 per point.
  const std::string xml =
      RunCommand("pdftohtml -xml -i -stdout -f 1 -l 3 '" + PathText("r.pdf") + "'");
  static const std::regex spec(R"re(<fontspec id="(\d+)" size="(\d+)")re");
  std::map<std::string, int> sizes;
  for (std::sregex_iterator it(xml.begin(), xml.end(), spec), end; it != end; ++it) {
    sizes[(*it)[1]] = std::stoi((*it)[2]);
  }
  static const std::regex text(R"re(<text [^>]*font="(\d+)">(<b>)?([^<]*))re");
  int totals = 0;
  int lines = 0;
  for (std::sregex_iterator it(xml.begin(), xml.end(), text), end; it != end; ++it) {
    const std::string caption = (*it)[3];
    const bool bold = (*it)[2].matched;
    if (caption.starts_with("Total") || caption.starts_with("***")) {
      EXPECT_TRUE(bold) << caption;
      EXPECT_GE(sizes[(*it)[1]], 11) << "7.5 points at least: " << caption;
      ++totals;
    } else if (std::regex_search(caption, std::regex("^[0-9]{4}  "))) {
      EXPECT_FALSE(bold) << caption;
      ++lines;
    }
  }
  EXPECT_GT(totals, 10);
  EXPECT_GT(lines, 10);
}

using DetailedOrderTest = HostTest;

// A CFOP's breakdowns (1.102.001) follow their base code (1.102), as in the summary.
TEST_F(DetailedOrderTest, SevenDigitCodesFollowTheirBaseCode) {
  const HostResult result = Run({"--param", "pModelo=1", "--out", PathText("r.txt")});
  ASSERT_EQ(result.status, 0) << result.err;
  static const std::regex natureza("^ *Natureza: ([0-9])\\.([0-9]{3})(?:\\.([0-9]{3}))?  ");
  std::string company;
  long last = 0;
  int breakdowns = 0;
  for (const std::string& line : SplitLines(ReadFile(Path("r.txt")))) {
    if (line.starts_with("Empresa: ") && line.substr(0, 30) != company) {
      company = line.substr(0, 30);
      last = 0;
    }
    const size_t text = line.find_first_not_of(' ');
    if (text != std::string::npos &&
        (line.substr(text) == "- Entradas" || line.substr(text) == "- Saídas")) {
      last = 0;
    }
    std::smatch code;
    if (!std::regex_search(line, code, natureza)) continue;
    if (code[3].matched) ++breakdowns;
    const long completed = std::stol(code[1].str() + code[2].str()) * 1000 +
                           (code[3].matched ? std::stol(code[3].str()) : 0);
    EXPECT_GE(completed, last) << company << ": " << line;
    last = completed;
  }
  EXPECT_GT(breakdowns, 0) << "the demo has breakdowns of CFOPs";
}

using CompanyFilesTest = HostTest;

TEST_F(CompanyFilesTest, OneFilePerCompanyEachNumberingItsOwnPages) {
  // {empresa} yields one file per company: three texts, three PDFs and the whole report make the
  // seven names below.
  const HostResult result =
      Run({"--param", "pModelo=2", "--out", PathText("todas.txt"), "--out",
           PathText("resumo-{empresa}.txt"), "--out", PathText("resumo-{empresa}.pdf")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Entries(), (std::vector<std::string>{"resumo-1.pdf", "resumo-1.txt", "resumo-2.pdf",
                                                 "resumo-2.txt", "resumo-3.pdf", "resumo-3.txt",
                                                 "todas.txt"}));
  const std::vector<std::string> all = SplitPages(ReadFile(Path("todas.txt")));
  // Runs through the whole report and is not reset between companies, so their files, joined in
  // order, must reproduce it.
  size_t next = 0;
  for (int company = 1; company <= 3; ++company) {
    SCOPED_TRACE("empresa " + std::to_string(company));
    const std::string name = "resumo-" + std::to_string(company);
    const std::vector<std::string> own = SplitPages(ReadFile(Path(name + ".txt")));
    // The text stops at "página" so that it matches both singular and plural.
    EXPECT_THAT(result.out,
                HasSubstr(PathText(name + ".txt") + " (" + std::to_string(own.size()) + " página"));
    // The space before and the newline after keep a count of 3 from matching 13.
    EXPECT_THAT(RunCommand("pdfinfo '" + PathText(name + ".pdf") + "'"),
                HasSubstr(" " + std::to_string(own.size()) + "\n"));
    for (size_t p = 0; p < own.size(); ++p, ++next) {
      ASSERT_LT(next, all.size());
      EXPECT_THAT(own[p], HasSubstr("Empresa: " + std::to_string(company) + " - "));
      const std::string numbered =
          "Página " + std::to_string(p + 1) + " de " + std::to_string(own.size());
      EXPECT_THAT(own[p], HasSubstr(numbered));
      // Only the bodies are compared, because the page numbering differs between the two files.
      EXPECT_EQ(BodyLines(own[p]), BodyLines(all[next])) << "the same page as in the whole report";
    }
  }
  EXPECT_EQ(next, all.size()) << "every page in one company's file";
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
