// The rendered outputs: golden text, the PDF as poppler reads it, atomic commit of every file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>

#include "nrw/report/cabecalho_relatorio.h"
#include "nrw/rtl/exceptions.h"
#include "report_fixture.h"
#include "sample_run.h"

namespace nrw::report::test_support {
namespace {

class OutputTest : public EngineTest {};

// A small run of the test template for one company: two movements, one page each and a page
// break.
void PrintSmallRun(TReportEngine& engine, int company = 1) {
  TnCabecalhoRelatorio header(engine, false, false, false, false, false, TVariantArray{11, 11}, 12,
                              1, 1, "", "", false);
  engine.OnBeforeSection() = TSectionEvent{[&header](TObject*, int section) {
                                             if (section == 1) header.ImpressaoCabecalho();
                                           },
                                           nullptr};
  header.Executar(company);
  engine.SetPrintParam("RTipo", " - Entrada");
  engine.SetPrintParam("RQuebra", "- Entradas");
  engine.RepPrintSection(8);
  for (int i = 1; i <= 15; ++i) {
    const std::string descricao =
        i == 3 ? "Compra para comercialização em operação com mercadoria sujeita ao regime"
               : "Compra " + std::to_string(i);
    PrintDetail(engine, descricao, i == 4 ? "123.456.789.012,34" : "1.000,00");
  }
  engine.SetPrintParam("RTotal", "Total de Entradas");
  engine.SetPrintParam("RValor", "123.456.803.012,34");
  engine.RepPrintSection(10);
  engine.EndOfPage();
  engine.SetPrintParam("RTipo", " - Saída");
  engine.SetPrintParam("RQuebra", "- Saídas");
  engine.RepPrintSection(8);
  engine.SetPrintParam("RQuebra", "");
  if (engine.CanPrintSection(8)) engine.RepPrintSection(8);
  engine.SetPrintParam("RQuebra", "Operação 2 - Venda");
  engine.RepPrintSection(8);
  PrintDetail(engine, "Venda à vista", "50,00");
  engine.EndOfPage();
  engine.OnBeforeSection() = TSectionEvent{};
}

TEST_F(OutputTest, TextOutputMatchesTheGoldenFile) {
  auto engine = MakeEngine({dir_ / "r.txt"});
  PrintSmallRun(*engine);
  engine->Finish();
  const std::string text = ReadFile(dir_ / "r.txt");
  const std::filesystem::path golden = GoldenDir() / "small_run.txt";
  if (std::getenv("NRW_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden, std::ios::binary) << text;
  }
  EXPECT_EQ(text, ReadFile(golden));
  EXPECT_EQ(engine->PageCount(), 3);
}

// A caption's tab or line break prints as a blank, also when the caption is too long for its
// column and cut: the text file keeps its columns and its lines.
TEST_F(OutputTest, ControlCharactersOfACutCaptionPrintAsBlanks) {
  auto engine = MakeEngine({dir_ / "r.txt"});
  TnCabecalhoRelatorio header(*engine, false, false, false, false, false, TVariantArray{11, 11}, 12,
                              1, 1, "", "", false);
  header.Executar(1);
  engine->RepPrintSection(8);
  PrintDetail(*engine,
              "Compra\tpara\ncomercialização em operação com mercadoria sujeita ao regime de "
              "substituição tributária",
              "1,00");
  engine->EndOfPage();
  engine->Finish();
  const std::string text = ReadFile(dir_ / "r.txt");
  EXPECT_EQ(text.find('\t'), std::string::npos) << text;
  EXPECT_NE(text.find("\n Compra para…"), std::string::npos) << text;
}

// Text laid out on worker threads, in batches of pages, is the file of one thread: pages in
// order, form feeds between them, "Página N de M" on each.
TEST_F(OutputTest, TextOnSeveralThreadsIsTheTextOfOne) {
  std::string one;
  for (const int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    pdf_threads_ = threads;
    auto engine = MakeEngine({dir_ / "r.txt"});
    for (int run = 0; run < 40; ++run) PrintSmallRun(*engine);
    engine->Finish();
    ASSERT_GT(engine->PageCount(), 100);  // several batches
    const std::string text = ReadFile(dir_ / "r.txt");
    if (threads == 1) {
      one = text;
      EXPECT_NE(one.find("Página 120 de 120"), std::string::npos);
    } else {
      EXPECT_EQ(text, one);
    }
  }
}

// Pages laid out by engines of their own, one a company, and joined by another give the files of
// one engine printing every company: the single file numbered through, each company's its own;
// also where the kept pages come with their text laid out but for the numbers (all, or every
// other company's: the text then copied and laid out in turn), on one thread or several, and
// where the page count takes two digits while a company's pages take one.
TEST_F(OutputTest, PagesKeptApartAndJoinedGiveTheFilesOfOneEngine) {
  const std::vector<int> companies = {1, 2, 3, 4};
  const std::vector<std::filesystem::path> one = {dir_ / "um.txt", dir_ / "um-{empresa}.txt",
                                                  dir_ / "um.pdf"};
  {
    auto engine = MakeEngine(one);
    for (const int company : companies) PrintSmallRun(*engine, company);
    engine->Finish();
  }
  struct Join {
    const char* name;
    std::vector<bool> text;  // by company: kept with its text
    int threads;
    bool pdf = true;  // also joined into a PDF; without it the text alone is read
  };
  for (const Join& join :
       {Join{"pages", {false, false, false, false}, 1}, Join{"text", {true, true, true, true}, 1},
        Join{"text, 8 threads", {true, true, true, true}, 8},
        Join{"text only", {true, true, true, true}, 8, false},
        Join{"every other", {true, false, true, false}, 1},
        Join{"every other, 8 threads", {false, true, false, true}, 8}}) {
    SCOPED_TRACE(join.name);
    std::vector<std::filesystem::path> kept;
    for (size_t i = 0; i < companies.size(); ++i) {
      kept.push_back(dir_ / ("paginas-" + std::to_string(companies[i])));
      keep_text_ = join.text[i];
      auto engine = MakeEngine({}, {}, SmallTemplatePath(), kept.back());
      PrintSmallRun(*engine, companies[i]);
      engine->Finish();
      EXPECT_EQ(std::filesystem::exists(KeptTextFile(kept.back())), join.text[i]);
    }
    keep_text_ = false;
    pdf_threads_ = join.threads;
    std::vector<std::filesystem::path> outputs = {dir_ / "juntas.txt",
                                                  dir_ / "juntas-{empresa}.txt"};
    if (join.pdf) outputs.push_back(dir_ / "juntas.pdf");
    auto joined = MakeEngine(outputs);
    pdf_threads_ = 0;
    for (const auto& pages : kept) joined->AppendKeptPages(pages);
    joined->Finish();
    EXPECT_EQ(joined->PageCount(), 12);
    const std::string text = ReadFile(dir_ / "juntas.txt");
    EXPECT_EQ(text, ReadFile(dir_ / "um.txt"));
    EXPECT_NE(text.find("Página 9 de 12"), std::string::npos);
    if (join.pdf) {
      EXPECT_EQ(ReadFile(dir_ / "juntas.pdf"), ReadFile(dir_ / "um.pdf"));
    }
    for (const int company : companies) {
      const std::string code = std::to_string(company);
      EXPECT_EQ(ReadFile(dir_ / ("juntas-" + code + ".txt")),
                ReadFile(dir_ / ("um-" + code + ".txt")))
          << company;
    }
    ASSERT_EQ(joined->CompaniesPrinted().size(), 4u);
    EXPECT_EQ(joined->CompaniesPrinted()[2].Codigo, 3);
  }
}

// The pages' records are read by a join with an output other than text; one that writes text
// alone reads their text only.
TEST_F(OutputTest, AKeptPagesFileCutShortFailsTheJoinNamingIt) {
  const std::filesystem::path pages = dir_ / "paginas";
  const std::vector<std::filesystem::path> text_and_pdf{dir_ / "r.txt", dir_ / "r.pdf"};
  const std::vector<std::filesystem::path> text{dir_ / "r.txt"};
  const struct {
    std::filesystem::path Cut;
    const std::vector<std::filesystem::path>& Outputs;
  } cases[] = {{pages, text_and_pdf}, {KeptTextFile(pages), text}};
  for (const auto& [cut, outputs] : cases) {
    SCOPED_TRACE(cut.filename().string());
    {
      keep_text_ = true;
      auto engine = MakeEngine({}, {}, SmallTemplatePath(), pages);
      keep_text_ = false;
      PrintSmallRun(*engine);
      engine->Finish();
    }
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    auto joined = MakeEngine(outputs);
    joined->AppendKeptPages(pages);
    try {
      joined->Finish();
      FAIL() << "a page file cut short was read";
    } catch (const Exception& error) {
      EXPECT_NE(std::string(error.what()).find(cut.string()), std::string::npos) << error.what();
    }
    joined.reset();
    for (const auto& output : outputs) EXPECT_FALSE(std::filesystem::exists(output));
  }
}

// nrwhost's workers remove their records when the run writes text alone.
TEST_F(OutputTest, AJoinThatWritesTextAloneNeedsNoRecords) {
  const std::filesystem::path pages = dir_ / "paginas";
  {
    auto engine = MakeEngine({dir_ / "um.txt"});
    PrintSmallRun(*engine);
    engine->Finish();
  }
  {
    keep_text_ = true;
    auto engine = MakeEngine({}, {}, SmallTemplatePath(), pages);
    keep_text_ = false;
    PrintSmallRun(*engine);
    engine->Finish();
  }
  std::filesystem::remove(pages);
  auto joined = MakeEngine({dir_ / "r.txt"});
  joined->AppendKeptPages(pages);
  joined->Finish();
  EXPECT_EQ(ReadFile(dir_ / "r.txt"), ReadFile(dir_ / "um.txt"));
}

// Words of page `page` with their boxes, as poppler reads them.
struct Word {
  std::string Text;
  double XMin, YMin, XMax;
};
std::vector<Word> PdfWords(const std::filesystem::path& pdf, int page) {
  const std::string html = RunCommand("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                      std::to_string(page) + " '" + pdf.string() + "' -");
  std::vector<Word> words;
  const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator();
       ++it) {
    words.push_back({(*it)[4], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
  }
  return words;
}

TEST_F(OutputTest, ThePdfHasEveryPageItsTextAndRightAlignedAmounts) {
  if (!HaveCommand("pdfinfo") || !HaveCommand("pdftotext")) GTEST_SKIP() << "poppler-utils";
  const std::filesystem::path pdf = dir_ / "relatório.pdf";
  auto engine = MakeEngine({pdf, dir_ / "r.txt"}, {}, ReportTemplatePath());
  sample::SampleRun(*engine).Print(30);
  engine->Finish();
  ASSERT_EQ(engine->PageCount(), 2);

  const std::string info = RunCommand("pdfinfo '" + pdf.string() + "'");
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +2\n"))) << info;
  EXPECT_NE(info.find("Totais Complementares por Natureza de Operação"), std::string::npos);
  const std::string text = RunCommand("pdftotext -layout '" + pdf.string() + "' -");
  for (const char* expected :
       {"Saídas", "Operação", "Página 1 de 2", "Página 2 de 2", "- Entradas",
        "Total de Entradas do Período de 01/01/2026 a 31/12/2026", "Comercial Aurora Ltda",
        "CNPJ: 12.345.678/0001-90", "Emissão: 15/03/2026 10:30", "Estabelecimentos: todos",
        "Natureza: 1.102", "Compra para comercialização", "Valor Contábil"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  if (HaveCommand("pdffonts")) {
    const std::string fonts = RunCommand("pdffonts '" + pdf.string() + "'");
    EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(" no "), std::string::npos) << "every font embedded:\n" << fonts;
  }

  // Amounts end at the right edge of their column: margin 28 + left 438 + width 108 = 574, and
  // the detail lines' dates are centred at 28 + 78 + 30 = 136.
  const std::vector<Word> words = PdfWords(pdf, 1);
  std::set<double> detail_lines;  // the tops of the document lines: those with a document kind
  for (const Word& w : words) {
    if (w.Text == "NF-e" || w.Text == "NFC-e") detail_lines.insert(w.YMin);
  }
  int amounts = 0;
  int dates = 0;
  for (const Word& w : words) {
    if (std::regex_match(w.Text, std::regex(R"(\d{1,3}(\.\d{3})*,\d{2})")) && w.XMax > 550 &&
        w.XMax < 580) {
      EXPECT_NEAR(w.XMax, 574, 0.6) << w.Text;
      ++amounts;
    }
    if (std::regex_match(w.Text, std::regex(R"(\d\d/\d\d/2026)")) && detail_lines.count(w.YMin)) {
      EXPECT_NEAR((w.XMin + w.XMax) / 2, 136, 0.6) << w.Text;
      ++dates;
    }
  }
  EXPECT_GE(amounts, 15);
  EXPECT_GE(dates, 15);
}

TEST_F(OutputTest, AnEngineDestroyedWithoutFinishLeavesNoFileAndKeepsTheOlderOne) {
  std::ofstream(dir_ / "r.pdf") << "older";
  {
    auto engine = MakeEngine({dir_ / "r.pdf", dir_ / "r.txt"}, dir_ / "r.jsonl");
    PrintSmallRun(*engine);
    EXPECT_EQ(dir_.Entries().size(), 4u) << "the three temporary files and the older file";
  }
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"r.pdf"});
  EXPECT_EQ(ReadFile(dir_ / "r.pdf"), "older");
}

TEST_F(OutputTest, FinishReplacesAnOlderFileAndLeavesNoTemporaryFile) {
  std::ofstream(dir_ / "r.txt") << "older";
  auto engine = MakeEngine({dir_ / "r.txt", dir_ / "r.PDF"}, dir_ / "r.jsonl");
  PrintSmallRun(*engine);
  engine->Finish();
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"r.PDF", "r.jsonl", "r.txt"}));
  EXPECT_NE(ReadFile(dir_ / "r.txt"), "older");
  EXPECT_EQ(ReadFile(dir_ / "r.PDF").rfind("%PDF-", 0), 0u);
}

TEST_F(OutputTest, AnOutputInAMissingFolderRaisesNamingIt) {
  try {
    MakeEngine({dir_ / "nao" / "existe" / "r.pdf"});
    FAIL() << "no error";
  } catch (const Exception& error) {
    EXPECT_NE(error.Message().find("existe/r.pdf"), std::string::npos) << error.Message();
  }
}

}  // namespace
}  // namespace nrw::report::test_support
