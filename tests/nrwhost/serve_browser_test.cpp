// The page of nrwhost serve in a real browser (headless Chromium): the dialog's rules applied
// live as the user changes a field, a print from the page with the PDF shown in it, and the
// messages the user sees. NRW_SERVE_SCREENSHOT=file.png keeps a picture of the page after the
// print (the one in docs/).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "serve_fixture.h"
#include "support/test_files.h"
#include "webdriver.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::HasSubstr;

constexpr const char* kTab = "\xEE\x80\x84";        // U+E004
constexpr const char* kBackspace = "\xEE\x80\x83";  // U+E003

class ServeBrowserTest : public ServeTest {
 protected:
  // The page opens on the month before the server's day: March 2026, in the demo book.
  void SetUp() override {
    StartServer({"--now", "15/04/2026 09:00"});
    browser_ = std::make_unique<WebDriver>(dir_);
    browser_->Open(Url());
    ASSERT_TRUE(browser_->WaitUntil(
        "return document.querySelectorAll('#empresas li[data-codigo]').length === 3;"))
        << "the page did not list the book's companies";
  }
  void TearDown() override { browser_.reset(); }

  std::string Field(const std::string& name) { return browser_->Find("[name=\"" + name + "\"]"); }
  void Choose(const std::string& name, const std::string& value) {
    browser_->Click(
        browser_->Find("select[name=\"" + name + "\"] option[value=\"" + value + "\"]"));
  }
  // Only the companies the search finds, then the search cleared.
  void SelectCompaniesMatching(const std::string& search) {
    browser_->Click(browser_->Find("#nenhuma"));
    const std::string box = browser_->Find("#busca");
    browser_->Type(box, search);
    browser_->Click(browser_->Find("#todas"));
    std::string erase;
    for (size_t i = 0; i < search.size(); ++i) erase += kBackspace;
    browser_->Type(box, erase);
  }

  // The page from its top, in a window as tall as the page (the viewer grows with the window,
  // so twice), once the viewer has drawn the PDF. The book is named as the README starts the
  // server (`--db out/demo.sqlite`), not by the test's scratch path.
  void TakePictureOfTheWholePage(const std::string& file) {
    browser_->Run(
        "document.querySelector('.banco span').textContent = 'out/demo.sqlite';"
        "window.scrollTo(0, 0); return null;");
    for (int i = 0; i < 2; ++i) {
      const int height =
          browser_
              ->Run(
                  "return document.documentElement.scrollHeight + window.outerHeight - "
                  "window.innerHeight;")
              .get<int>();
      browser_->SetWindowSize(1400, height);
    }
    browser_->WaitUntil("return false;", std::chrono::milliseconds(1500));
    std::ofstream(file, std::ios::binary) << browser_->ScreenshotPng();
  }

  std::unique_ptr<WebDriver> browser_;
};

TEST_F(ServeBrowserTest, SwitchingTheModelAppliesTheDialogsRulesAndPrintingShowsThePdf) {
  EXPECT_EQ(browser_->Run("return document.querySelector('[name=pDataInicial]').value;"),
            "01/03/2026");
  EXPECT_EQ(browser_->Run("return document.querySelector('[name=pDataFinal]').value;"),
            "31/03/2026");
  EXPECT_EQ(browser_->Run("return document.querySelector('[data-campo=pDataFinal] .dica')"
                          ".textContent;"),
            "Padrão: 31/03/2026 (último dia do mês anterior)");
  // The page opens under the dialog's rules: the default model is the detailed one.
  EXPECT_FALSE(browser_->Enabled(Field("pTipoTotal")));
  EXPECT_TRUE(browser_->Enabled(Field("pOrdenar")));

  Choose("pModelo", "2");
  ASSERT_TRUE(browser_->WaitUntil("return document.querySelector('[name=pOrdenar]').disabled;"))
      << "choosing the summary model did not disable pOrdenar";
  EXPECT_TRUE(browser_->Enabled(Field("pTipoTotal")));
  EXPECT_FALSE(browser_->Enabled(Field("pOrdenar")));
  EXPECT_EQ(browser_->Run("return document.querySelector('[name=pTipoTotal]').required;"), true);

  SelectCompaniesMatching("serra verde");
  EXPECT_EQ(browser_->Run("return document.querySelector('#contagem').textContent;"),
            "1 de 3 selecionadas");
  EXPECT_EQ(browser_->Run("return document.querySelectorAll('#empresas li:not([hidden])').length;"),
            3)
      << "the search, erased, shows every company again";
  browser_->Click(browser_->Find("#registro"));  // the call log too
  browser_->Click(browser_->Find("#imprimir"));
  ASSERT_TRUE(
      browser_->WaitUntil("return document.querySelector('.impressao[data-estado=done]') !== null;",
                          std::chrono::seconds(60)))
      << browser_->Run("return document.querySelector('#impressoes').innerText;");
  EXPECT_EQ(browser_->Run("return document.querySelector('.impressao .barra > div').style.width;"),
            "100%");
  EXPECT_EQ(browser_->Run("return document.querySelector('#visualizador').hidden;"), false);
  const std::string pdf_url =
      browser_->Run("return document.querySelector('a[data-arquivo=pdf]').href;");
  EXPECT_THAT(
      browser_->Run("return document.querySelector('#visualizador').src;").get<std::string>(),
      ::testing::StartsWith(pdf_url + "#"))
      << "the page shows the PDF it links to";
  for (const char* kind : {"txt", "xlsx", "jsonl"}) {
    EXPECT_EQ(browser_->Run(std::string("return document.querySelector('a[data-arquivo=") + kind +
                            "]') !== null;"),
              true)
        << kind;
  }

  const auto pdf =
      Client().Get(pdf_url.substr(pdf_url.find('/', std::string("http://").size())).c_str());
  ASSERT_TRUE(pdf);
  ASSERT_EQ(pdf->status, 200);
  std::ofstream(Path("pagina.pdf"), std::ios::binary) << pdf->body;
  const std::string text =
      nrw::test_support::RunCommand("pdftotext -layout " + PathText("pagina.pdf") + " -");
  EXPECT_NE(text.find("Serra Verde Alimentos Ltda"), std::string::npos)
      << "the company's name is not in the PDF";
  EXPECT_EQ(text.find("Metalúrgica Vale do Itajaí"), std::string::npos)
      << "only the company found by the search was printed";

  if (const char* shot = std::getenv("NRW_SERVE_SCREENSHOT"); shot != nullptr) {
    TakePictureOfTheWholePage(shot);
  }
}

// The server keeps the runs; a reload lists those of this browser again, with their state and
// their links.
TEST_F(ServeBrowserTest, ReloadingThePageListsTheRunsOfThisBrowser) {
  Choose("pModelo", "2");
  browser_->Click(browser_->Find("#imprimir"));
  ASSERT_TRUE(
      browser_->WaitUntil("return document.querySelector('.impressao[data-estado=done]') !== null;",
                          std::chrono::seconds(60)));
  const std::string description =
      browser_->Run("return document.querySelector('.impressao .descricao').textContent;");
  EXPECT_THAT(description, HasSubstr("3 empresas"));

  browser_->Open(Url());
  ASSERT_TRUE(browser_->WaitUntil(
      "return document.querySelectorAll('.impressao[data-estado=done]').length === 1;"))
      << browser_->Run("return document.querySelector('#impressoes').innerText;");
  EXPECT_EQ(browser_->Run("return document.querySelector('.impressao .descricao').textContent;"),
            description);
  EXPECT_THAT(browser_->Run("return document.querySelector('.impressao .estado').textContent;")
                  .get<std::string>(),
              ::testing::StartsWith("Pronto: "));
  EXPECT_EQ(browser_->Run("return document.querySelector('.impressao .cancelar').hidden;"), true);
  for (const char* kind : {"pdf", "txt", "xlsx"}) {
    EXPECT_EQ(browser_->Run(std::string("return document.querySelector('a[data-arquivo=") + kind +
                            "]') !== null;"),
              true)
        << kind;
  }
  EXPECT_EQ(browser_->Run("return document.querySelector('a[data-arquivo=jsonl]');"), nullptr)
      << "the call log was not asked for";
  const std::string pdf_url =
      browser_->Run("return document.querySelector('a[data-arquivo=pdf]').href;");
  const auto pdf =
      Client().Get(pdf_url.substr(pdf_url.find('/', std::string("http://").size())).c_str());
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->status, 200);
}

// Two fields changed faster than the dialog answers: the answer to the first is overtaken by
// the second's, which holds both changes and clears the first field's message.
TEST_F(ServeBrowserTest, AQuickSecondEditKeepsTheFirstAndClearsItsMessage) {
  const std::string start = Field("pDataInicial");
  browser_->Clear(start);
  browser_->Type(start, std::string("31/02/2026") + kTab);
  // Clearing the field is a change too, whose message may come first: wait for this value's.
  ASSERT_TRUE(
      browser_->WaitUntil("return document.querySelector('[data-campo=pDataInicial] .erro')"
                          ".textContent.includes('31/02/2026');"));
  browser_->Clear(start);
  // Tab selects the next field's text, which the next keys replace.
  browser_->Type(start, std::string("01/02/2026") + kTab + "30/11/2026" + kTab);
  EXPECT_TRUE(browser_->WaitUntil(
      "return document.querySelector('[data-campo=pDataInicial] .erro').hidden;",
      std::chrono::seconds(20)))
      << browser_->Run(
             "return document.querySelector('[data-campo=pDataInicial] .erro').textContent;");
  EXPECT_EQ(browser_->Run("return document.querySelector('[name=pDataFinal]').value;"),
            "30/11/2026");
}

TEST_F(ServeBrowserTest, ShowsTheDialogsMessageForAValueAndTheReportsMessageForAFailedRun) {
  const std::string start = Field("pDataInicial");
  browser_->Clear(start);
  browser_->Type(start, std::string("31/02/2026") + kTab);
  // The box cleared is a change too (an empty date is refused): its message may come first.
  ASSERT_TRUE(
      browser_->WaitUntil("const error = document.querySelector('[data-campo=pDataInicial] .erro');"
                          "return !error.hidden && error.textContent.includes('31/02/2026');"));
  EXPECT_THAT(browser_
                  ->Run("return document.querySelector('[data-campo=pDataInicial] "
                        ".erro').textContent;")
                  .get<std::string>(),
              HasSubstr("Data inicial (pDataInicial): 31/02/2026 não existe"));

  browser_->Clear(start);
  browser_->Type(start, std::string("01/12/2026") + kTab);
  const std::string end = Field("pDataFinal");
  browser_->Clear(end);
  browser_->Type(end, std::string("01/11/2026") + kTab);
  ASSERT_TRUE(browser_->WaitUntil(
      "return document.querySelector('[data-campo=pDataInicial] .erro').hidden;"))
      << "a value the dialog accepts clears the message";
  browser_->Click(browser_->Find("#imprimir"));
  ASSERT_TRUE(browser_->WaitUntil(
      "return document.querySelector('.impressao[data-estado=failed]') !== null;",
      std::chrono::seconds(60)));
  EXPECT_EQ(browser_->Run("return document.querySelector('.impressao .mensagem').textContent;"),
            "Data inicial deve ser inferior a data final.");
  EXPECT_EQ(browser_->Run("return document.querySelector('#visualizador').hidden;"), true);
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
