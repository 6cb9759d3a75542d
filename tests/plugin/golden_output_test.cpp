// A detailed and a summary run rendered to text and PDF, compared with reviewed golden pages.
// NRW_UPDATE_GOLDEN=1 rewrites the golden files (then review them before committing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "plugin/report_harness.h"
#include "support/pdf_checks.h"
#include "support/scratch_dir.h"
#include "support/test_files.h"

namespace nrw::plugin {
namespace {

using nrw::test_support::ReadFile;
using nrw::test_support::RunCommand;

std::filesystem::path PastaGolden() {
  return std::filesystem::path(NRW_GOLDEN_DIR) / "plugin";
}

void CompararComGolden(const std::string& atual, const std::string& nome) {
  const auto caminho = PastaGolden() / nome;
  if (std::getenv("NRW_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(PastaGolden());
    std::ofstream(caminho, std::ios::binary) << atual;
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(caminho)) << "missing golden file " << caminho;
  EXPECT_EQ(atual, ReadFile(caminho)) << "differs from " << caminho;
}

// Two establishments, entries and exits, two tax kinds, complementary entries, an operation.
void Movimento(BaseFiscal& b) {
  b.Estab(2, "Filial RJ", "Empresa Teste Filial Rio", "RJ");
  b.Pessoa(2, "MG").Pessoa(3, "EX");
  b.Cfop(5102001, "Venda de mercadoria - varejo").Cfop(5102002, "Venda de mercadoria - atacado");
  b.Cfop(7102, "Venda de mercadoria adquirida ou recebida de terceiros");
  b.Obs(2, "Complemento de ICMS");
  int chave = 0;
  const auto nota = [&](Mov mov, int estab, int pessoa, int cfop, double valor, double aliquota) {
    ++chave;
    b.Documento(mov, {.chave = chave, .estab = estab, .numero = 1000 + chave, .pessoa = pessoa});
    b.Imposto(mov, {.chave = chave,
                    .cfop = cfop,
                    .contabil = valor,
                    .base = valor,
                    .imposto = valor * aliquota / 100,
                    .aliquota = aliquota});
    b.Imposto(mov, {.chave = chave,
                    .cfop = cfop,
                    .contabil = valor,
                    .base = 0,
                    .imposto = valor * 0.05,
                    .aliquota = aliquota,
                    .tipo = 2});
  };
  nota(Mov::Entrada, 1, 1, 1102, 1234.5, 18);
  nota(Mov::Entrada, 1, 2, 2102, 800, 12);
  nota(Mov::Entrada, 2, 1, 1102, 99.9, 18);
  nota(Mov::Saida, 1, 1, 5102001, 2500, 18);
  nota(Mov::Saida, 1, 1, 5102002, 1500, 18);
  nota(Mov::Saida, 2, 2, 6102, 700, 12);
  nota(Mov::Saida, 2, 3, 7102, 5000, 0);
  b.Complementar(Mov::Saida, {.chave = 4, .seq = 1, .obs = 1});
  b.Complementar(Mov::Saida, {.chave = 4, .seq = 2, .obs = 2});
  b.Complementar(Mov::Entrada, {.chave = 2, .seq = 1, .obs = 2, .aliquota = 12});
}

// pdftotext reads the words the text output shows, in its own reading order. The text output
// cuts a long text at its columns where the PDF cuts it at its width, so a word the text
// output cut only begins the PDF's word.
void ExpectTheSameWords(const std::string& texto, const std::vector<std::string>& pdf) {
  std::multiset<std::string> sobra(pdf.begin(), pdf.end());
  std::vector<std::string> cortadas;
  for (const std::string& palavra : nrw::test_support::Words(texto)) {
    if (palavra.size() > 2 && palavra.find_first_not_of('-') == std::string::npos)
      continue;  // a rule
    const auto it = sobra.find(palavra);
    if (it != sobra.end()) {
      sobra.erase(it);
    } else {
      cortadas.push_back(palavra);
    }
  }
  for (const std::string& palavra : cortadas) {
    const auto it = std::find_if(sobra.begin(), sobra.end(), [&](const std::string& p) {
      return p.size() > palavra.size() && p.compare(0, palavra.size(), palavra) == 0;
    });
    ASSERT_NE(it, sobra.end()) << "'" << palavra << "' of the text output is not in the PDF";
    sobra.erase(it);
  }
  EXPECT_TRUE(sobra.empty()) << "words only in the PDF: " << ::testing::PrintToString(sobra);
}

// The bookmarks as qpdf reads them: one a line, indented by depth, with their page.
void AppendOutline(const nlohmann::json& items, int depth, std::string& out) {
  for (const nlohmann::json& item : items) {
    out += std::string(2 * static_cast<size_t>(depth), ' ') + item["title"].get<std::string>() +
           " (p. " + std::to_string(item["destpageposfrom1"].get<int>()) + ")\n";
    AppendOutline(item["kids"], depth + 1, out);
  }
}

std::string Marcadores(const std::filesystem::path& pdf) {
  const auto json =
      nlohmann::json::parse(RunCommand("qpdf --json --json-key=outlines '" + pdf.string() + "'"));
  std::string out;
  AppendOutline(json["outlines"], 0, out);
  return out;
}

struct CasoGolden {
  const char* nome;
  std::map<std::string, std::string> dialogo;
};

class GoldenOutput : public ::testing::TestWithParam<CasoGolden> {};

TEST_P(GoldenOutput, MatchesTheReviewedPages) {
  BaseFiscal base;
  Movimento(base);
  const nrw::test_support::ScratchDir pasta;
  const auto txt = pasta / "relatorio.txt";
  const auto pdf = pasta / "relatorio.pdf";
  auto dialogo = GetParam().dialogo;
  dialogo["pDataInicial"] = "01/01/2026";
  dialogo["pDataFinal"] = "31/01/2026";
  ExecutarRelatorio(base, {.dialogo = dialogo, .saidas = {txt, pdf}});

  CompararComGolden(ReadFile(txt), std::string(GetParam().nome) + ".txt");
  if (const char* keep = std::getenv("NRW_KEEP_GOLDEN_PDF"); keep != nullptr) {
    std::filesystem::copy_file(
        pdf, std::filesystem::path(keep) / (std::string(GetParam().nome) + ".pdf"),
        std::filesystem::copy_options::overwrite_existing);
  }
  const std::string info = RunCommand("pdfinfo '" + pdf.string() + "'");
  EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
  CompararComGolden(RunCommand("pdftotext -layout -f 1 -l 1 '" + pdf.string() + "' -"),
                    std::string(GetParam().nome) + ".pdf.txt");
  EXPECT_EQ(nrw::test_support::PdfProblems(pdf, 1, 2), "");
  CompararComGolden(Marcadores(pdf), std::string(GetParam().nome) + ".outline.txt");
  const std::string fontes = RunCommand("pdffonts '" + pdf.string() + "'");
  EXPECT_NE(fontes.find("DejaVuSans"), std::string::npos) << fontes;
  EXPECT_NE(fontes.find("DejaVuSans-Bold"), std::string::npos) << fontes;
  ExpectTheSameWords(ReadFile(txt), nrw::test_support::PdfWords(pdf));
}

INSTANTIATE_TEST_SUITE_P(Runs, GoldenOutput,
                         ::testing::Values(CasoGolden{"detalhado", {{"pModelo", "1"}}},
                                           CasoGolden{"resumido",
                                                      {{"pModelo", "2"}, {"pQuebra", "2"}}}),
                         [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace nrw::plugin
