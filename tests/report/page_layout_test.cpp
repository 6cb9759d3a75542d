// The template's page layout rules, on a small page of 14 lines (tests/fixtures/report/
// paging.json): headings kept with the line after them, totals lines that take the line before
// them along, running headings repeated on the pages that continue them, blanks that never
// open such a page, the limit of what moves; and the plug-in's call log, the same whether the
// template has the rules or not.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <ostream>

#include "report_fixture.h"

namespace nrw::report::test_support {
namespace {

std::filesystem::path PagingTemplatePath() {
  return std::filesystem::path(NRW_FIXTURE_DIR) / "report" / "paging.json";
}

// Steps: "H:text" heading (section 8), "L:text" line (9), "T:text" totals line (10 with an
// amount), "S:text" section 10 without amount, "C:text" complementary line (13), "B" a blank
// separator when CanPrintSection allows it, "E" a page end, "n*L" n lines "L1".."Ln"; "H@12:",
// "T@12:" and "S@12:" print their caption at left 12 (a deeper level), the others at 0.
void Play(TReportEngine& engine, const std::vector<std::string>& steps) {
  for (const std::string& step : steps) {
    if (const size_t star = step.find("*L"); star != std::string::npos) {
      for (int i = 1; i <= std::stoi(step.substr(0, star)); ++i) {
        Play(engine, {"L:L" + std::to_string(i)});
      }
      continue;
    }
    const char kind = step[0];
    std::string text = step.size() > 2 ? step.substr(2) : std::string();
    // "H@12:text": the caption at left 12, as a deeper break level places it.
    int left = 0;
    if (step.size() > 1 && step[1] == '@') {
      const size_t colon = step.find(':');
      left = std::stoi(step.substr(2, colon - 2));
      text = step.substr(colon + 1);
    }
    engine.LabelByName(kind == 'H' ? "etiQuebra" : "etiTotal").SetLeft(left);
    switch (kind) {
      case 'H':
        engine.SetPrintParam("RQuebra", text);
        engine.RepPrintSection(8);
        break;
      case 'L':
        engine.SetPrintParam("RDescricao", text);
        engine.SetPrintParam("RValor", "1,00");
        engine.RepPrintSection(9);
        break;
      case 'T':
      case 'S':
        engine.SetPrintParam("RTotal", text);
        engine.SetPrintParam("RValor", kind == 'T' ? "9,00" : "");
        engine.RepPrintSection(10);
        break;
      case 'C':
        engine.SetPrintParam("pObservacao", text);
        engine.RepPrintSection(13);
        break;
      case 'B':
        engine.SetPrintParam("RQuebra", "");
        if (engine.CanPrintSection(8)) engine.RepPrintSection(8);
        break;
      case 'E':
        engine.EndOfPage();
        break;
    }
  }
}

// Each page's body: its lines between the header and the footer, as their captions.
std::vector<std::vector<std::string>> Bodies(const std::string& text) {
  std::vector<std::vector<std::string>> pages;
  for (const std::string& page : SplitPages(text)) {
    std::vector<std::string> lines = SplitLines(page);
    std::vector<std::string> body;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
      std::string line = lines[i];
      line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size()
                                                                     : line.find_first_not_of(' '));
      body.push_back(line.substr(0, line.find("  ")));
    }
    pages.push_back(body);
  }
  return pages;
}

std::vector<std::string> Lines(int first, int last) {
  std::vector<std::string> lines;
  for (int i = first; i <= last; ++i) lines.push_back("L" + std::to_string(i));
  return lines;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct LayoutCase {
  const char* name;
  std::vector<std::string> steps;
  std::vector<std::vector<std::string>> pages;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<LayoutCase>& LayoutCases() {
  static const std::vector<LayoutCase> cases = {
      {"WithoutRulesInPlayPagesFillUp", {"20*L"}, {Lines(1, 14), Lines(15, 20)}},
      {"AHeadingGoesWithTheLineAfterIt",
       {"13*L", "H:Natureza 2", "L:x"},
       {Lines(1, 13), {"Natureza 2", "x"}}},
      {"TheHeadingsAboveItGoToo",
       {"12*L", "H:Natureza 2", "S:0001 Matriz", "L:x"},
       {Lines(1, 12), {"Natureza 2", "0001 Matriz", "x"}}},
      {"ATotalTakesTheLineBeforeIt", {"14*L", "T:Total"}, {Lines(1, 13), {"L14", "Total"}}},
      {"ATotalAfterATotalTakesTheLineTheyClose",
       {"13*L", "T:Total 0001", "T:Total Natureza"},
       {Lines(1, 12), {"L13", "Total 0001", "Total Natureza"}}},
      {"AComplementaryLineStaysWithItsDocument",
       {"13*L", "C:Seq 1", "C:Seq 2"},
       {Lines(1, 12), {"L13", "Seq 1", "Seq 2"}}},
      {"ALineOfTheTotalsSectionThatIsNoTotalOpensAPage",
       {"14*L", "S:0001 Matriz", "L:x"},
       {Lines(1, 14), {"0001 Matriz", "x"}}},
      {"ABlankBeforeATotalGoesWithIt",
       {"13*L", "B", "T:Total"},
       {Lines(1, 12), {"L13", "", "Total"}}},
      {"ABlankNeverOpensAContinuedPage", {"14*L", "B", "L:x"}, {Lines(1, 14), {"x"}}},
      {"ARunningHeadingIsRepeated",
       {"H:- Saídas", "20*L"},
       {std::vector<std::string>{"- Saídas"} + Lines(1, 13),
        std::vector<std::string>{"- Saídas (continuação)"} + Lines(14, 20)}},
      {"NotWhenThePageBeginsWithARunningHeading",
       {"H:- Entradas", "13*L", "H:- Saídas", "L:x"},
       {std::vector<std::string>{"- Entradas"} + Lines(1, 13), {"- Saídas", "x"}}},
      {"APageEndEndsTheRunningHeading",
       {"H:- Entradas", "3*L", "E", "20*L"},
       {{"- Entradas", "L1", "L2", "L3"}, Lines(1, 14), Lines(15, 20)}},
      {"EveryHeadingAboveIsRepeatedOutermostFirst",
       {"H:- Saídas", "H@6:Natureza 1", "H@12:0001 Matriz", "20*L"},
       {std::vector<std::string>{"- Saídas", "Natureza 1", "0001 Matriz"} + Lines(1, 11),
        std::vector<std::string>{"- Saídas (continuação)", "Natureza 1 (continuação)",
                                 "0001 Matriz (continuação)"} +
            Lines(12, 20)}},
      {"AHeadingThatOpensThePageEndsThoseOfItsLevel",
       {"H:- Saídas", "H@6:Natureza 1", "12*L", "H@6:Natureza 2", "L:x"},
       {std::vector<std::string>{"- Saídas", "Natureza 1"} + Lines(1, 12),
        {"- Saídas (continuação)", "Natureza 2", "x"}}},
      {"ATotalEndsTheHeadingsFurtherRight",
       {"H:- Saídas", "H@6:Natureza 1", "H@12:0001 Matriz", "2*L", "T@6:Total Natureza 1", "20*L"},
       {std::vector<std::string>{"- Saídas", "Natureza 1", "0001 Matriz", "L1", "L2",
                                 "Total Natureza 1"} +
            Lines(1, 8),
        std::vector<std::string>{"- Saídas (continuação)", "Natureza 1 (continuação)"} +
            Lines(9, 20)}},
      {"AHeadingOfTheTotalsSectionRunsOnToo",
       {"H:- Saídas", "S@6:5.102 Venda", "20*L"},
       {std::vector<std::string>{"- Saídas", "5.102 Venda"} + Lines(1, 12),
        std::vector<std::string>{"- Saídas (continuação)", "5.102 Venda (continuação)"} +
            Lines(13, 20)}},
      {"TheContinuationComesBeforeTheLinesThatMove",
       {"H:- Saídas", "13*L", "T:Total"},
       {std::vector<std::string>{"- Saídas"} + Lines(1, 12),
        {"- Saídas (continuação)", "L13", "Total"}}},
      // A quarter of the 14-line page: what moves with the band is at most 3 lines long.
      {"AChainLongerThanTheLimitMovesWhatTheLimitAllows",
       {"10*L", "T:Total a", "T:Total b", "T:Total c", "T:Total d", "T:Total e"},
       {Lines(1, 10) + std::vector<std::string>{"Total a", "Total b"},
        {"Total c", "Total d", "Total e"}}},
  };
  return cases;
}

class PageLayoutTest : public EngineTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PageLayoutTest, PagesFollowTheRules) {
  auto engine = MakeEngine({dir_ / "r.txt"}, {}, PagingTemplatePath());
  Play(*engine, GetParam().steps);
  engine->Finish();
  const std::string text = ReadFile(dir_ / "r.txt");
  EXPECT_EQ(Bodies(text), GetParam().pages) << text;
  EXPECT_EQ(engine->PageCount(), static_cast<int>(GetParam().pages.size()));
  // Page numbers are those of the pages as printed.
  EXPECT_NE(text.find("Cabeçalho " + std::to_string(GetParam().pages.size()) + "/" +
                      std::to_string(GetParam().pages.size())),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Rules, PageLayoutTest, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The template without its page layout rules.
std::filesystem::path WithoutRules(const std::filesystem::path& folder) {
  nlohmann::json tmpl = nlohmann::json::parse(ReadFile(PagingTemplatePath()));
  for (auto& section : tmpl["sections"]) {
    for (const char* key : {"keepWithNext", "keepWithPrevious", "headingWhenEmpty", "continued"}) {
      section.erase(key);
    }
  }
  const std::filesystem::path path = folder / "sem_regras.json";
  std::ofstream(path) << tmpl.dump();
  return path;
}

// An amount wider than its column takes the blanks on its left; where there are none, its
// column says so, as a spreadsheet does: never a cut or mixed number.
TEST_F(EngineTest, AnAmountIsNeverCutInTheText) {
  auto engine = MakeEngine({dir_ / "r.txt"}, {}, PagingTemplatePath());
  const std::string wide = "987.654.321.012.345.678,90";
  for (const std::string description : {"curta", "descrição longa que ocupa a coluna toda"}) {
    engine->SetPrintParam("RDescricao", description);
    engine->SetPrintParam("RValor", wide);
    engine->RepPrintSection(9);
  }
  engine->Finish();
  const std::vector<std::string> lines = SplitLines(ReadFile(dir_ / "r.txt"));
  const auto line_with = [&lines](const std::string& text) {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return line;
    }
    return std::string();
  };
  EXPECT_TRUE(line_with("curta").ends_with(" " + wide)) << line_with("curta");
  const std::string crowded = line_with("descrição");
  EXPECT_TRUE(crowded.ends_with(" #############")) << crowded;  // 80 points: 13 columns
  EXPECT_EQ(crowded.find("678,90"), std::string::npos) << crowded;
}

TEST_F(EngineTest, TheCallLogIsTheSameWithOrWithoutTheRules) {
  const std::vector<std::string> steps = {
      "H:- Entradas", "12*L",      "H:Natureza", "L:a", "B",          "T:Total", "B",
      "13*L",         "T:Total 2", "B",          "E",   "H:- Saídas", "30*L"};
  std::vector<std::string> logs;
  std::vector<std::string> pages;
  for (const std::filesystem::path& tmpl : {PagingTemplatePath(), WithoutRules(dir_.Path())}) {
    auto engine = MakeEngine({dir_ / "r.txt"}, dir_ / "r.jsonl", tmpl);
    Play(*engine, steps);
    engine->Finish();
    logs.push_back(ReadFile(dir_ / "r.jsonl"));
    pages.push_back(ReadFile(dir_ / "r.txt"));
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_NE(pages[0], pages[1]) << "the rules did move lines";
}

}  // namespace
}  // namespace nrw::report::test_support
