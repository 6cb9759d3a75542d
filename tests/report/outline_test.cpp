// The outline's headings found in laid-out pages: levels from the template, depth by indent,
// the page header's company once per company.
#include "report/outline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nrw::report {
namespace {

// The report's own rules: company, movement ("- ..."), then break lines nested by indent.
const std::vector<OutlineRule> kRules = {
    {"cabEmpresa", 1, ""}, {"etiQuebra", 2, "- "}, {"etiQuebra", 3, ""}};
constexpr uint8_t kCompany = 1;
constexpr uint8_t kBreak = 2;  // the first rule naming etiQuebra

struct Line {
  uint8_t Outline;
  float Left;
  std::string Text;
};

PageDisplay Page(const std::vector<Line>& lines) {
  PageDisplay page;
  float top = 24;
  for (const Line& line : lines) {
    page.BeginBand(8, top, 12);
    TextRun& run = page.NewRun();
    run.Left = line.Left;
    run.Outline = line.Outline;
    run.Text = line.Text;
    top += 12;
  }
  return page;
}

std::vector<std::string> Headings(const std::vector<PageDisplay>& pages) {
  OutlineBuilder builder(kRules);
  std::vector<std::string> found;
  for (const PageDisplay& page : pages) {
    builder.Scan(page, 9, [&](const OutlineHeading& heading) {
      found.push_back(std::string(2 * static_cast<size_t>(heading.Depth), ' ') + heading.Title +
                      " @" + std::to_string(static_cast<int>(heading.Top)));
    });
  }
  return found;
}

TEST(OutlineBuilder, NestsByLevelThenIndentAndOpensOneCompanyPerCompany) {
  const std::vector<PageDisplay> pages = {
      Page({{kCompany, 0, "Empresa: 1 - Aurora"},
            {kBreak, 30, "- Entradas"},
            {0, 30, "Total que não é título"},
            {kBreak, 30, "Natureza: 1.102  Compra"},
            {kBreak, 48, "0001  Matriz"},
            {kBreak, 30, "   "}}),
      Page({{kCompany, 0, "Empresa: 1 - Aurora"},
            {kBreak, 48, "0002  Filial"},
            {kBreak, 30, "Natureza: 2.102  Compra"},
            {kBreak, 48, "0002  Filial"},
            {kBreak, 30, "- Saídas"},
            {kBreak, 30, "Natureza: 2.102  Compra"}}),
      Page({{kCompany, 0, "Empresa: 2 - Borba"}, {kBreak, 30, "- Entradas "}}),
  };
  EXPECT_EQ(Headings(pages), (std::vector<std::string>{
                                 "Empresa: 1 - Aurora @24",
                                 "  - Entradas @36",
                                 "    Natureza: 1.102  Compra @60",
                                 "      0001  Matriz @72",
                                 "      0002  Filial @36",
                                 "    Natureza: 2.102  Compra @48",
                                 "      0002  Filial @60",
                                 "  - Saídas @72",
                                 "    Natureza: 2.102  Compra @84",
                                 "Empresa: 2 - Borba @24",
                                 "  - Entradas @36",
                             }));
}

TEST(OutlineBuilder, ATextNoRuleTakesMakesNoHeadingAndThePageCountIsResolved) {
  const std::vector<OutlineRule> rules = {{"etiQuebra", 1, "Natureza"}};
  PageDisplay page = Page({{1, 30, "- Entradas"}, {1, 30, "Natureza de "}});
  TextRun& counted = page.NewRun();
  counted.Left = 48;
  counted.Outline = 1;
  counted.HasPageCount = true;
  counted.Text = "Natureza " + std::string(kPageCountMark);
  OutlineBuilder builder(rules);
  std::vector<std::string> found;
  builder.Scan(page, 12, [&](const OutlineHeading& h) {
    found.push_back(std::to_string(h.Depth) + " " + h.Title);
  });
  EXPECT_EQ(found, (std::vector<std::string>{"0 Natureza de", "1 Natureza 12"}));
}

}  // namespace
}  // namespace nrw::report
