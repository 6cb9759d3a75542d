// The PDF writer as other tools see its files: valid for qpdf, rendered by poppler and
// Ghostscript, fonts embedded as subsets, the same bytes whatever the number of threads,
// bookmarks, page labels and document information; and its parts: text strings, the hash.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "nrw/report/pdf/pdf_document.h"
#include "nrw/report/pdf/pdf_syntax.h"
#include "nrw/rtl/exceptions.h"
#include "report_fixture.h"
#include "sample_run.h"
#include "support/pdf_checks.h"

namespace nrw::report::test_support {
namespace {

using json = nlohmann::json;
using nrw::test_support::PdfProblems;
using nrw::test_support::RenderProblems;

class PdfWriterTest : public EngineTest {
 protected:
  // A typical run of the report's template of about `documents` document lines.
  std::string PrintTypicalRun(const std::filesystem::path& pdf, int documents, int threads) {
    pdf_threads_ = threads;
    auto engine = MakeEngine({pdf}, {}, ReportTemplatePath());
    sample::SampleRun(*engine).Print(documents);
    engine->Finish();
    return ReadFile(pdf);
  }

  json Qpdf(const std::filesystem::path& pdf, const std::string& key) {
    return json::parse(RunCommand("qpdf --json --json-key=" + key + " '" + pdf.string() + "'"));
  }
};

TEST_F(PdfWriterTest, TheSameRunGivesTheSameBytesWhateverTheNumberOfThreads) {
  const std::string one = PrintTypicalRun(dir_ / "one.pdf", 600, 1);
  for (const int threads : {1, 2, 7}) {
    EXPECT_EQ(PrintTypicalRun(dir_ / "other.pdf", 600, threads), one) << threads << " threads";
  }
  const std::regex id("/ID\\[<([0-9A-F]{32})><[0-9A-F]{32}>\\]");
  std::smatch one_id;
  ASSERT_TRUE(std::regex_search(one, one_id, id));
  const std::string other = PrintTypicalRun(dir_ / "shorter.pdf", 590, 2);
  std::smatch other_id;
  ASSERT_TRUE(std::regex_search(other, other_id, id));
  EXPECT_NE(other_id[1], one_id[1]) << "another document, another ID";
  EXPECT_EQ(PdfProblems(dir_ / "one.pdf", 1, 2), "");
}

// A thousand pages and more: the whole file checked by qpdf, its first and last pages rendered.
TEST_F(PdfWriterTest, ALongReportIsValidForEveryToolWithItsBookmarksAndPageLabels) {
  const std::filesystem::path pdf = dir_ / "longo.pdf";
  PrintTypicalRun(pdf, 40000, 0);
  const std::string info = RunCommand("pdfinfo '" + pdf.string() + "'");
  std::smatch pages;
  ASSERT_TRUE(std::regex_search(info, pages, std::regex("Pages: +([0-9]+)\n"))) << info;
  const int count = std::stoi(pages[1]);
  EXPECT_GT(count, 1100);
  EXPECT_EQ(PdfProblems(pdf, 1, 1), "");
  EXPECT_EQ(RenderProblems(pdf, count - 1, count), "");

  const json labels = Qpdf(pdf, "pagelabels")["pagelabels"];
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0]["label"]["/S"], "/D");

  // The selection, company, movements, operations and CFOPs, each pointing at a page of the
  // report.
  const json selection = Qpdf(pdf, "outlines")["outlines"];
  ASSERT_EQ(selection.size(), 1u);
  EXPECT_EQ(selection[0]["title"], "Impostos: todos · CFOPs: todos");
  const json& outline = selection[0]["kids"];
  ASSERT_EQ(outline.size(), 1u);
  EXPECT_EQ(outline[0]["title"], "Empresa: 1 - Comercial Aurora Ltda");
  const json& movements = outline[0]["kids"];
  ASSERT_EQ(movements.size(), 2u);
  EXPECT_EQ(movements[0]["title"], "- Entradas");
  EXPECT_EQ(movements[1]["title"], "- Saídas");
  int cfops = 0;
  int last_page = 0;
  for (const json& movement : movements) {
    for (const json& operation : movement["kids"]) {
      EXPECT_EQ(operation["title"].get<std::string>().rfind("Operação ", 0), 0u);
      for (const json& cfop : operation["kids"]) {
        EXPECT_EQ(cfop["title"].get<std::string>().rfind("Natureza: ", 0), 0u);
        const int page = cfop["destpageposfrom1"];
        EXPECT_GE(page, last_page);
        last_page = page;
        ++cfops;
      }
    }
  }
  EXPECT_GT(cfops, 900) << "a CFOP every forty documents";
  EXPECT_GT(last_page, count - 5);
}

TEST_F(PdfWriterTest, TheDocumentNamesItsTitleCreatorAndEmission) {
  const std::filesystem::path pdf = dir_ / "r.pdf";
  PrintTypicalRun(pdf, 10, 0);
  const std::string info = RunCommand("pdfinfo -isodates '" + pdf.string() + "'");
  EXPECT_NE(info.find("Title:           Totais Complementares por Natureza de Operação\n"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("Creator:         nrw\n"), std::string::npos) << info;
  EXPECT_NE(info.find("CreationDate:    2026-03-15T10:30:00"), std::string::npos) << info;
}

TEST_F(PdfWriterTest, ACharacterTheFontLacksShowsAsAQuestionMark) {
  const std::filesystem::path pdf = dir_ / "r.pdf";
  auto engine = MakeEngine({pdf});
  PrintDetail(*engine, "Caf\xC3\xA9 \xE4\xB8\xAD fim", "1,00");  // U+4E2D: no CJK in DejaVu
  engine->Finish();
  EXPECT_EQ(PdfProblems(pdf), "");
  const std::string text = RunCommand("pdftotext '" + pdf.string() + "' -");
  EXPECT_NE(text.find("Café ? fim"), std::string::npos) << text;
}

TEST_F(PdfWriterTest, AFamilyWithoutFontFilesIsNamedAndLeavesNoFile) {
  std::string text = ReadFile(SmallTemplatePath());
  text.replace(text.find("DejaVu Sans"), 11, "Fonte Inexistente");
  std::ofstream(dir_ / "t.json") << text;
  auto engine = MakeEngine({dir_ / "r.pdf"}, {}, dir_ / "t.json");
  PrintDetail(*engine, "a", "1,00");
  try {
    engine->Finish();
    FAIL() << "accepted";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message().rfind("Fonte não encontrada: Fonte Inexistente (arquivo "
                                    "FonteInexistente.ttf em ",
                                    0),
              0u)
        << error.Message();
  }
  engine.reset();
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"t.json"});
}

TEST(PdfSyntax, TextStringsTakeOneByteACharacterWhenTheyCan) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Total (a)\\b", "(Total \\(a\\)\\\\b)"},
      {"Opera\xC3\xA7\xC3\xA3o", "(Opera\xE7\xE3o)"},
      {"\xE2\x82\xAC 1", "<FEFF20AC00200031>"},
      {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},
      {"a\tb", "(a b)"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(TextString(text), expected) << text;
  std::string number;
  AppendNumber(number, -12.345);
  number += ' ';
  AppendNumber(number, 0.004);
  number += ' ';
  AppendNumber(number, 7.5);
  EXPECT_EQ(number, "-12.35 0 7.5");
}

TEST(ContentHash, TheSameBytesHashAlikeHoweverTheyAreCut) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7 % 251);
  ContentHash whole;
  whole.Update(data);
  ContentHash pieces;
  for (size_t at = 0, step = 1; at < data.size(); at += step, step = step % 13 + 1) {
    pieces.Update(std::string_view(data).substr(at, step));
  }
  EXPECT_EQ(pieces.Hex(), whole.Hex());
  data[500] ^= 1;
  ContentHash changed;
  changed.Update(data);
  EXPECT_NE(changed.Hex(), whole.Hex());
  ContentHash longer;
  longer.Update(std::string(data.size() + 1, '\0'));
  ContentHash shorter;
  shorter.Update(std::string(data.size(), '\0'));
  EXPECT_NE(longer.Hex(), shorter.Hex());
}

}  // namespace
}  // namespace nrw::report::test_support
