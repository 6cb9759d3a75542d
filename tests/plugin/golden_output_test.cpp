// A detailed and a summary run rendered to text and PDF, compared with reviewed golden pages.
// NRW_UPDATE_GOLDEN=1 rewrites the golden files (then review them before committing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "report_harness.h"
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

// pdftotext reads the words the text output shows, in its own reading order. A caption too
// long for its box is cut at a word and ends with "…", and the two outputs measure texts
// differently: a cut word of either output only begins the other's word, and the words a cut
// took away from the text output may show in the PDF. Amounts and codes show alike in both.
void ExpectTheSameWords(const std::string& texto, const std::vector<std::string>& pdf) {
  const auto sem_reticencias = [](std::string palavra) {
    if (palavra.ends_with("…")) palavra.resize(palavra.size() - std::string("…").size());
    return palavra;
  };
  std::multiset<std::string> sobra;
  for (const std::string& palavra : pdf) sobra.insert(sem_reticencias(palavra));
  std::vector<std::string> cortadas;
  for (std::string palavra : nrw::test_support::Words(texto)) {
    if (palavra.size() > 2 && palavra.find_first_not_of('-') == std::string::npos)
      continue;  // a rule
    palavra = sem_reticencias(palavra);
    if (palavra.empty()) continue;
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
  for (const std::string& palavra : sobra) {
    EXPECT_EQ(palavra.find_first_of("0123456789"), std::string::npos)
        << "'" << palavra << "' of the PDF is not in the text output";
  }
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

// A selected company without movement in the period: one page with its whole header and the
// note, printed by the host; the plug-in's calls stay those of a company that prints nothing.
TEST(GoldenNoMovement, ACompanyWithoutMovementGetsItsOwnPage) {
  BaseFiscal base;
  Movimento(base);
  base.Empresa(2, "Empresa Sem Movimento");
  const nrw::test_support::ScratchDir pasta;
  const auto txt = pasta / "relatorio.txt";
  const std::map<std::string, std::string> dialogo = {
      {"pModelo", "1"}, {"pDataInicial", "01/01/2026"}, {"pDataFinal", "31/01/2026"}};
  const Execucao somente =
      ExecutarRelatorio(base, {.dialogo = dialogo, .empresas = {2}, .saidas = {txt}});
  CompararComGolden(ReadFile(txt), "sem_movimento.txt");
  for (const auto& chamada : somente.trace) {
    EXPECT_NE(chamada["op"], "print") << chamada;
    EXPECT_NE(chamada["op"], "page_header") << chamada;
  }

  const Execucao duas =
      ExecutarRelatorio(base, {.dialogo = dialogo, .empresas = {1, 2}, .saidas = {txt}});
  const std::string texto = ReadFile(txt);
  const size_t ultima = texto.rfind('\f');
  ASSERT_NE(ultima, std::string::npos);
  EXPECT_NE(texto.find("Empresa: 2 - Empresa 2", ultima), std::string::npos) << "its own last page";
  EXPECT_NE(texto.find("Sem movimento no período", ultima), std::string::npos);
  EXPECT_EQ(texto.find("Sem movimento no período"), texto.find("Sem movimento no período", ultima))
      << "company 1 printed its movement";
}

}  // namespace
}  // namespace nrw::plugin
