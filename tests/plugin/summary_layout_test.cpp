// The summary layout end to end: real plug-in, engine, provider and SQL runner, compared as the
// sequence of printed lines read from the call log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report_harness.h"

namespace nrw::plugin {
namespace {

using ::testing::ElementsAreArray;

const std::map<std::string, std::string> kJaneiro = {{"pDataInicial", "01/01/2026"},
                                                     {"pDataFinal", "31/01/2026"}};

std::map<std::string, std::string> Dialogo(std::map<std::string, std::string> extra) {
  std::map<std::string, std::string> d = kJaneiro;
  d["pModelo"] = "2";
  for (auto& [k, v] : extra) d[k] = v;
  return d;
}

TEST(SummaryLayout, PrintsTheStateGroupsOfEachMovement) {
  BaseFiscal b;
  b.Cfop(1102001, "Compra A").Cfop(1102002, "Compra B").Cfop(2102001, "Compra C");
  b.Cfop(5102001, "Venda A").Cfop(6102001, "Venda B");
  b.Nota(Mov::Entrada, {.chave = 1, .cfop = 1102001, .valor = 100, .imposto = 18});
  b.Nota(Mov::Entrada, {.chave = 2, .cfop = 1102002, .valor = 200, .imposto = 36});
  b.Nota(Mov::Entrada, {.chave = 3, .cfop = 2102001, .valor = 50, .imposto = 6});
  b.Nota(Mov::Saida, {.chave = 11, .cfop = 5102001, .valor = 300, .imposto = 54});
  b.Nota(Mov::Saida, {.chave = 12, .cfop = 6102001, .valor = 80, .imposto = 9.6});
  const auto r = ExecutarRelatorio(b, {.dialogo = Dialogo({{"pCodigoEstab", "1"}})});
  EXPECT_THAT(
      r.linhas,
      ElementsAreArray<std::string>({
          "8|30|- Entradas",
          "8|30|",
          "10|30|1.102.001  Compra A|100,00|100,00|18,00",
          "10|30|1.102.002  Compra B|200,00|200,00|36,00",
          "8|30|",
          "10|30|*** Totais no Estado|300,00|300,00|54,00",
          "8|30|",
          "10|30|2.102.001  Compra C|50,00|50,00|6,00",
          "8|30|",
          "10|30|*** Totais Outros Estados|50,00|50,00|6,00",
          "8|30|",
          "10|30|Total de Entradas do Período de 01/01/2026 a 31/01/2026|350,00|350,00|60,00",
          "8|30|",
          "8|30|- Saídas",
          "8|30|",
          "10|30|5.102.001  Venda A|300,00|300,00|54,00",
          "8|30|",
          "10|30|*** Totais no Estado|300,00|300,00|54,00",
          "8|30|",
          "10|30|6.102.001  Venda B|80,00|80,00|9,60",
          "8|30|",
          "10|30|*** Totais Outros Estados|80,00|80,00|9,60",
          "8|30|",
          "10|30|Total de Saídas do Período de 01/01/2026 a 31/01/2026|380,00|380,00|63,60",
          "FIM",
      }));
}

TEST(SummaryLayout, AStateGroupClosesAtAChangeOfEstablishment) {
  BaseFiscal b;
  b.Estab(2, "Filial", "Empresa Teste Filial", "RJ");
  b.Nota(Mov::Entrada, {.chave = 1, .cfop = 1102, .valor = 100, .imposto = 18, .estab = 1});
  b.Nota(Mov::Entrada, {.chave = 2, .cfop = 1102, .valor = 40, .imposto = 4, .estab = 2});
  const auto r = ExecutarRelatorio(b, {.dialogo = Dialogo({{"pQuebra", "2"}})});
  EXPECT_THAT(
      r.linhas,
      ElementsAreArray<std::string>({
          "8|30|- Entradas",
          "8|30|",
          "8|30|Filial: 0001  Empresa Teste Matriz - Matriz",
          "10|48|1.102  Compra para comercialização|100,00|100,00|18,00",
          "8|30|",
          "10|30|*** Totais no Estado|100,00|100,00|18,00",
          "8|30|",
          "10|30|Total Filial: 0001  Matriz|100,00|100,00|18,00",
          "8|30|",
          "8|30|Filial: 0002  Empresa Teste Filial - Filial",
          "10|48|1.102  Compra para comercialização|40,00|40,00|4,00",
          "8|30|",
          "10|30|*** Totais no Estado|40,00|40,00|4,00",
          "8|30|",
          "10|30|Total Filial: 0002  Filial|40,00|40,00|4,00",
          "8|30|",
          "10|30|Total de Entradas do Período de 01/01/2026 a 31/01/2026|140,00|140,00|22,00",
          "FIM",
      }));
}

TEST(SummaryLayout, StateDetailPrintsOneLinePerStateAndRate) {
  BaseFiscal b;
  b.Pessoa(2, "RJ");
  b.Nota(Mov::Saida, {.chave = 1,
                      .cfop = 5102,
                      .valor = 100,
                      .imposto = 18,
                      .estab = 1,
                      .pessoa = 1,
                      .aliquota = 18});
  b.Nota(Mov::Saida, {.chave = 2,
                      .cfop = 5102,
                      .valor = 50,
                      .imposto = 6,
                      .estab = 1,
                      .pessoa = 2,
                      .aliquota = 12});
  b.Nota(Mov::Saida, {.chave = 3,
                      .cfop = 5405,
                      .valor = 10,
                      .imposto = 0,
                      .estab = 1,
                      .pessoa = 1,
                      .aliquota = 0});
  const auto r = ExecutarRelatorio(
      b, {.dialogo = Dialogo({{"pCodigoEstab", "1"}, {"pDetalharNoEstado", "1"}})});
  EXPECT_THAT(r.linhas,
              ElementsAreArray<std::string>({
                  "8|30|- Saídas",
                  "8|30|",
                  "10|30|5.102  Venda de mercadoria adquirida ou recebida de terceiros|||",
                  // States in order, each with its rates.
                  "10|48|RJ (12,00%)|50,00|50,00|6,00",
                  "10|48|SP (18,00%)|100,00|100,00|18,00",
                  "10|48|*** Total|150,00|150,00|24,00",
                  "8|30|",
                  "10|30|5.405  Venda de mercadoria com ST|||",
                  "10|48|SP (0,00%)|10,00|10,00|0,00",
                  "10|48|*** Total|10,00|10,00|0,00",
                  "8|30|",
                  "10|30|Total de Saídas do Período de 01/01/2026 a 31/01/2026|160,00|160,00|24,00",
                  "FIM",
              }));
}

TEST(SummaryLayout, StateLinesOfOneCfopStopAtAChangeOfEstablishment) {
  BaseFiscal b;
  b.Estab(2, "Filial", "Empresa Teste Filial", "RJ");
  b.Nota(Mov::Saida, {.chave = 1, .cfop = 5102, .valor = 100, .imposto = 18, .estab = 1});
  b.Nota(Mov::Saida, {.chave = 2, .cfop = 5102, .valor = 50, .imposto = 9, .estab = 2});
  const auto r =
      ExecutarRelatorio(b, {.dialogo = Dialogo({{"pQuebra", "1"}, {"pDetalharNoEstado", "1"}})});
  EXPECT_THAT(r.linhas,
              ElementsAreArray<std::string>({
                  "8|30|- Saídas",
                  "8|30|",
                  "8|30|Natureza: 5.102  Venda de mercadoria adquirida ou recebida de terceiros",
                  "10|48|0001  Matriz|||",
                  "10|66|SP (18,00%)|100,00|100,00|18,00",
                  "10|66|*** Total|100,00|100,00|18,00",
                  "8|30|",
                  "10|48|0002  Filial|||",
                  "10|66|SP (18,00%)|50,00|50,00|9,00",
                  "10|66|*** Total|50,00|50,00|9,00",
                  "8|30|",
                  "10|30|Total Natureza: 5.102  Venda de mercadoria adquirida ou recebida de "
                  "terceiros|150,00|150,00|27,00",
                  "10|30|Total de Saídas do Período de 01/01/2026 a 31/01/2026|150,00|150,00|27,00",
                  "FIM",
              }));
}

TEST(SummaryLayout, ModeTwoPrintsATotalizationLineOutsideTheTotals) {
  BaseFiscal b;
  b.Cfop(5102001, "Venda A").Cfop(5102002, "Venda B");
  b.Nota(Mov::Saida, {.chave = 1, .cfop = 5102001, .valor = 100, .imposto = 18});
  b.Nota(Mov::Saida, {.chave = 2, .cfop = 5102002, .valor = 50, .imposto = 9});
  const auto r =
      ExecutarRelatorio(b, {.dialogo = Dialogo({{"pCodigoEstab", "1"}, {"pTipoTotal", "2"}})});
  EXPECT_THAT(r.linhas,
              ElementsAreArray<std::string>({
                  "8|30|- Saídas",
                  "8|30|",
                  "10|30|5.102.001  Venda A|100,00|100,00|18,00",
                  "10|30|5.102.002  Venda B|50,00|50,00|9,00",
                  "10|30|5.102  *** Totalização|150,00|150,00|27,00",
                  "8|30|",
                  "10|30|*** Totais no Estado|150,00|150,00|27,00",
                  "8|30|",
                  "10|30|Total de Saídas do Período de 01/01/2026 a 31/01/2026|150,00|150,00|27,00",
                  "FIM",
              }));
}

TEST(SummaryLayout, ModeOneFoldsBreakdownsIntoOneLine) {
  BaseFiscal b;
  b.Cfop(5102001, "Venda A").Cfop(5102002, "Venda B");
  b.Nota(Mov::Saida, {.chave = 1, .cfop = 5102001, .valor = 100, .imposto = 18});
  b.Nota(Mov::Saida, {.chave = 2, .cfop = 5102002, .valor = 50, .imposto = 9});
  const auto r =
      ExecutarRelatorio(b, {.dialogo = Dialogo({{"pCodigoEstab", "1"}, {"pTipoTotal", "1"}})});
  EXPECT_THAT(r.linhas,
              ElementsAreArray<std::string>({
                  "8|30|- Saídas",
                  "8|30|",
                  // The folded code keeps the description of its lowest breakdown.
                  "10|30|5.102  Venda A|150,00|150,00|27,00",
                  "8|30|",
                  "10|30|*** Totais no Estado|150,00|150,00|27,00",
                  "8|30|",
                  "10|30|Total de Saídas do Período de 01/01/2026 a 31/01/2026|150,00|150,00|27,00",
                  "FIM",
              }));
}

TEST(SummaryLayout, AnEmptyCompanyPrintsNothing) {
  BaseFiscal b;
  const auto r = ExecutarRelatorio(b, {.dialogo = Dialogo({})});
  EXPECT_TRUE(r.linhas.empty());
}

}  // namespace
}  // namespace nrw::plugin
