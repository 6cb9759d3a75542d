// Section flow of the engine: pages, page headers, the section event, CanPrintSection, page
// ends, label attributes and errors for names the template lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "nrw/rtl/exceptions.h"
#include "report_fixture.h"

namespace nrw::report::test_support {
namespace {

constexpr int kDetailsPerPage = 14;  // small.json: body 170 pt, header 30 pt, detail 10 pt

class EngineFlowTest : public EngineTest {
 protected:
  void RecordSections(TReportEngine& engine) {
    engine.OnBeforeSection() = TSectionEvent{[this, &engine](TObject* sender, int section) {
                                               EXPECT_EQ(sender, &engine);
                                               announced_.push_back(section);
                                             },
                                             nullptr};
  }
  std::vector<int> announced_;
};

TEST_F(EngineFlowTest, EverySectionIsAnnouncedAndEachPageBeginsWithItsHeader) {
  auto engine = MakeEngine({dir_ / "r.txt"});
  RecordSections(*engine);
  engine->SetPrintParam("RQuebra", "- Entradas");
  engine->RepPrintSection(8);
  for (int i = 1; i <= kDetailsPerPage; ++i)
    PrintDetail(*engine, "Linha " + std::to_string(i), "1,00");
  engine->SetPrintParam("RTotal", "Total");
  engine->RepPrintSection(10);
  engine->Finish();

  std::vector<int> expected = {1, 8};
  expected.insert(expected.end(), kDetailsPerPage - 1, 9);
  expected.push_back(1);  // the 14th detail does not fit under the break line
  expected.push_back(9);
  expected.push_back(10);
  EXPECT_EQ(announced_, expected);
  EXPECT_EQ(engine->PageCount(), 2);

  const std::vector<std::string> pages = SplitPages(ReadFile(dir_ / "r.txt"));
  ASSERT_EQ(pages.size(), 2u);
  for (const std::string& page : pages) {
    const std::vector<std::string> lines = SplitLines(page);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Descrição"), std::string::npos) << page;
    EXPECT_EQ(lines[1].find_first_not_of('-'), std::string::npos) << page;
  }
  EXPECT_NE(pages[1].find("Linha 14"), std::string::npos);
  EXPECT_EQ(pages[0].find("Linha 14"), std::string::npos);
}

TEST_F(EngineFlowTest, CanPrintSectionIsFalseAtTheTopOfAFreshPageForUnknownSectionsAndWhenFull) {
  auto engine = MakeEngine();
  EXPECT_FALSE(engine->CanPrintSection(8)) << "nothing printed yet";
  EXPECT_FALSE(engine->CanPrintSection(99));
  PrintDetail(*engine, "a", "1");
  EXPECT_TRUE(engine->CanPrintSection(8));
  EXPECT_FALSE(engine->CanPrintSection(99));
  EXPECT_FALSE(engine->CanPrintSection(0));
  engine->EndOfPage();
  EXPECT_FALSE(engine->CanPrintSection(8)) << "after a page end";
  for (int i = 0; i < kDetailsPerPage; ++i) PrintDetail(*engine, "b", "1");
  EXPECT_FALSE(engine->CanPrintSection(9)) << "the page is full";
  EXPECT_EQ(engine->PageCount(), 1);
  PrintDetail(*engine, "c", "1");
  EXPECT_EQ(engine->PageCount(), 2) << "a section that does not fit starts a new page";
  EXPECT_TRUE(engine->CanPrintSection(9));
}

TEST_F(EngineFlowTest, NoPageIsEverEmpty) {
  struct Case {
    const char* steps;  // 'd' prints a detail, 'E' ends the page
    int pages;
  };
  const Case cases[] = {
      {"d", 1}, {"dE", 1}, {"dEE", 1}, {"EdE", 1}, {"dEdEE", 2}, {"dEEEd", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    ScratchDir out;
    auto engine = MakeEngine({out / "r.txt"});
    RecordSections(*engine);
    announced_.clear();
    for (const char* step = c.steps; *step != '\0'; ++step) {
      if (*step == 'd') PrintDetail(*engine, "x", "1");
      if (*step == 'E') engine->EndOfPage();
    }
    engine->Finish();
    EXPECT_EQ(engine->PageCount(), c.pages);
    EXPECT_EQ(SplitPages(ReadFile(out / "r.txt")).size(), static_cast<size_t>(c.pages));
    EXPECT_EQ(std::count(announced_.begin(), announced_.end(), 1), c.pages);
  }
}

TEST_F(EngineFlowTest, ARunThatPrintsNothingGivesOneNotePage) {
  auto engine = MakeEngine({dir_ / "r.txt"});
  engine->EndOfPage();
  engine->Finish();
  EXPECT_EQ(engine->PageCount(), 1);
  EXPECT_NE(ReadFile(dir_ / "r.txt").find("Nenhum dado para imprimir."), std::string::npos);
}

TEST_F(EngineFlowTest, PrintingThePageHeaderDoesNotRepeatIt) {
  auto engine = MakeEngine();
  RecordSections(*engine);
  engine->RepPrintSection(1);
  engine->RepPrintSection(1);
  PrintDetail(*engine, "a", "1");
  EXPECT_EQ(announced_, (std::vector<int>{1, 9}));
}

TEST_F(EngineFlowTest, NamesTheTemplateLacksRaiseNamingThemAndTheFile) {
  auto engine = MakeEngine();
  const std::string file = SmallTemplatePath().string();
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"42", [&] { engine->RepPrintSection(42); }},
      {"etiNada", [&] { engine->LabelByName("etiNada"); }},
      {"lblNada", [&] { engine->SetObjCaption("lblNada", "x"); }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << " did not raise";
    } catch (const Exception& error) {
      EXPECT_NE(error.Message().find(c.what), std::string::npos) << error.Message();
      EXPECT_NE(error.Message().find(file), std::string::npos) << error.Message();
    }
  }
  EXPECT_FALSE(engine->CanPrintSection(42));
}

TEST_F(EngineFlowTest, LabelAndFieldAttributesHoldForTheFollowingPrints) {
  auto engine = MakeEngine({dir_ / "r.txt"});
  TnrwLabel& quebra = engine->LabelByName("ETIQUEBRA");  // a field, found without regard to case
  EXPECT_EQ(quebra.Left(), 0);
  EXPECT_EQ(quebra.Width(), 280);
  engine->SetPrintParam("RQuebra", "Nivel0");
  engine->RepPrintSection(8);
  quebra.SetLeft(48);
  engine->SetPrintParam("RQuebra", "Nivel2");
  engine->RepPrintSection(8);
  engine->RepPrintSection(8);  // still at 48
  engine->LabelByName("fldValor").SetShown(false);
  TnrwLabel& descricao = engine->LabelByName("fldDescricao");
  descricao.SetLeft(0);
  descricao.SetWidth(60);
  descricao.SetLayout(1);
  PrintDetail(*engine, "meio", "99,00");
  descricao.SetLayout(0);
  descricao.SetWidth(36);
  PrintDetail(*engine, "cortado na largura", "99,00");
  engine->SetObjCaption("etiDescricao", "Histórico {page}");
  engine->EndOfPage();
  PrintDetail(*engine, "x", "1");
  engine->Finish();

  EXPECT_EQ(quebra.Left(), 48);
  EXPECT_EQ(descricao.Layout(), 0);
  const std::vector<std::string> pages = SplitPages(ReadFile(dir_ / "r.txt"));
  ASSERT_EQ(pages.size(), 2u);
  const std::vector<std::string> lines = SplitLines(pages[0]);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[2], "Nivel0");
  EXPECT_EQ(lines[3], "        Nivel2");
  EXPECT_EQ(lines[4], "        Nivel2");
  EXPECT_EQ(lines[5], "   meio") << "centred in 10 columns, the amount hidden";
  EXPECT_EQ(lines[6], "corta…") << "a left-aligned text is cut at its width, with an ellipsis, "
                                   "inside its first word only when that word does not fit";
  // A caption set by the plug-in shows as it is, and from the next page header on.
  EXPECT_NE(pages[0].find("Descrição"), std::string::npos);
  EXPECT_NE(pages[1].find(" Histórico {page}"), std::string::npos);
}

TEST_F(EngineFlowTest, NothingPrintsAfterFinish) {
  auto engine = MakeEngine();
  PrintDetail(*engine, "a", "1");
  engine->Finish();
  EXPECT_THROW(engine->RepPrintSection(9), Exception);
  EXPECT_THROW(engine->Finish(), Exception);
  EXPECT_FALSE(engine->CanPrintSection(9));
}

TEST_F(EngineFlowTest, AnOutputOfUnknownKindRaisesNamingIt) {
  try {
    MakeEngine({dir_ / "r.pdf", dir_ / "relatorio.doc"});
    FAIL() << "no error";
  } catch (const Exception& error) {
    EXPECT_NE(error.Message().find("relatorio.doc"), std::string::npos) << error.Message();
  }
  EXPECT_TRUE(dir_.Entries().empty()) << "the output created before the error is removed";
}

}  // namespace
}  // namespace nrw::report::test_support
