// The detailed layout end to end, compared as the sequence of printed lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report_harness.h"

namespace nrw::plugin {
namespace {

using ::testing::ElementsAreArray;

std::map<std::string, std::string> Dialogo(std::map<std::string, std::string> extra) {
  std::map<std::string, std::string> d = {
      {"pDataInicial", "01/01/2026"}, {"pDataFinal", "31/01/2026"}, {"pModelo", "1"}};
  for (auto& [k, v] : extra) d[k] = v;
  return d;
}

std::string Detalhe(int chave, const std::string& cfop, const std::string& valores,
                    const std::string& aliquota = "18,00") {
  return "9|" + std::to_string(chave) + "|10/01/2026|" + std::to_string(chave) + "|" + cfop + "|" +
         aliquota + "|" + valores;
}

const std::string kPeriodo = "do Período de 01/01/2026 a 31/01/2026";
const std::string kVenda = "5.102  Venda de mercadoria adquirida ou recebida de terceiros";

TEST(DetailedLayout, ASingleRowPrintsHeaderDocumentsAndTotals) {
  BaseFiscal b;
  b.Nota(Mov::Entrada, {.chave = 7, .cfop = 1102, .valor = 100, .imposto = 18});
  const auto r = ExecutarRelatorio(b, {.dialogo = Dialogo({{"pCodigoEstab", "1"}})});
  EXPECT_THAT(r.linhas,
              ElementsAreArray<std::string>({
                  "8|30|- Entradas",
                  "8|30|",
                  "8|30|Natureza: 1.102  Compra para comercialização",
                  Detalhe(7, "1.102", "100,00|100,00|18,00"),
                  "10|30|Total Natureza: 1.102  Compra para comercialização|100,00|100,00|18,00",
                  "8|30|",
                  "10|30|Total de Entradas " + kPeriodo + "|100,00|100,00|18,00",
                  "FIM",
              }));
}

TEST(DetailedLayout, EstablishmentsUnderAnOperationBreak) {
  BaseFiscal b;
  b.Estab(2, "Filial", "Empresa Teste Filial", "RJ");
  b.Nota(Mov::Entrada, {.chave = 1, .cfop = 1102, .valor = 100, .imposto = 18, .estab = 1});
  b.Nota(Mov::Entrada, {.chave = 2, .cfop = 2102, .valor = 40, .imposto = 4.8, .estab = 1});
  b.Nota(Mov::Entrada, {.chave = 3, .cfop = 1102, .valor = 10, .imposto = 1.8, .estab = 2});
  const auto r = ExecutarRelatorio(
      b, {.dialogo = Dialogo({{"pQuebra", "2"}, {"pQuebraInicialPorOperacao", "1"}})});
  EXPECT_THAT(r.linhas,
              ElementsAreArray<std::string>({
                  "8|30|- Entradas",
                  "8|30|",
                  "8|30|Operação 1 - Compra e venda",
                  "8|30|",
                  "8|48|Filial: 0001  Empresa Teste Matriz - Matriz",
                  "8|66|Natureza: 1.102  Compra para comercialização",
                  Detalhe(1, "1.102", "100,00|100,00|18,00"),
                  "10|66|Total Natureza: 1.102  Compra para comercialização|100,00|100,00|18,00",
                  "8|30|",
                  "8|66|Natureza: 2.102  Compra para comercialização",
                  Detalhe(2, "2.102", "40,00|40,00|4,80"),
                  "10|66|Total Natureza: 2.102  Compra para comercialização|40,00|40,00|4,80",
                  "10|48|Total Filial: 0001  Matriz|140,00|140,00|22,80",
                  "8|30|",
                  "8|48|Filial: 0002  Empresa Teste Filial - Filial",
                  "8|66|Natureza: 1.102  Compra para comercialização",
                  Detalhe(3, "1.102", "10,00|10,00|1,80"),
                  "10|66|Total Natureza: 1.102  Compra para comercialização|10,00|10,00|1,80",
                  "10|48|Total Filial: 0002  Filial|10,00|10,00|1,80",
                  "8|30|",
                  "10|30|Total Operação 1 - Compra e venda|150,00|150,00|24,60",
                  "8|30|",
                  "10|30|Total de Entradas " + kPeriodo + "|150,00|150,00|24,60",
                  "FIM",
              }));
}

TEST(DetailedLayout, EachMovementOpensItsOwnOperations) {
  BaseFiscal b;
  b.Nota(Mov::Entrada, {.chave = 1, .cfop = 1102, .valor = 100, .imposto = 18});
  b.Nota(Mov::Saida, {.chave = 2, .cfop = 5102, .valor = 30, .imposto = 5.4});
  const auto r = ExecutarRelatorio(
      b, {.dialogo = Dialogo({{"pCodigoEstab", "1"}, {"pQuebraInicialPorOperacao", "1"}})});
  EXPECT_THAT(r.linhas,
              ElementsAreArray<std::string>({
                  "8|30|- Entradas",
                  "8|30|",
                  "8|30|Operação 1 - Compra e venda",
                  "8|30|",
                  "8|48|Natureza: 1.102  Compra para comercialização",
                  Detalhe(1, "1.102", "100,00|100,00|18,00"),
                  "10|48|Total Natureza: 1.102  Compra para comercialização|100,00|100,00|18,00",
                  "8|30|",
                  "10|30|Total Operação 1 - Compra e venda|100,00|100,00|18,00",
                  "8|30|",
                  "10|30|Total de Entradas " + kPeriodo + "|100,00|100,00|18,00",
                  "8|30|",
                  "8|30|- Saídas",
                  "8|30|",
                  "8|30|Operação 1 - Compra e venda",
                  "8|30|",
                  "8|48|Natureza: " + kVenda,
                  Detalhe(2, "5.102", "30,00|30,00|5,40"),
                  "10|48|Total Natureza: " + kVenda + "|30,00|30,00|5,40",
                  "8|30|",
                  "10|30|Total Operação 1 - Compra e venda|30,00|30,00|5,40",
                  "8|30|",
                  "10|30|Total de Saídas " + kPeriodo + "|30,00|30,00|5,40",
                  "FIM",
              }));
}

TEST(DetailedLayout, AnOperationChangeReopensTheMainBreak) {
  BaseFiscal b;
  b.Operacao(2, "Devolução");
  b.Nota(Mov::Entrada,
         {.chave = 1, .cfop = 1102, .valor = 100, .imposto = 18, .estab = 1, .operacao = 1});
  b.Nota(Mov::Entrada,
         {.chave = 2, .cfop = 1102, .valor = 20, .imposto = 3.6, .estab = 1, .operacao = 2});
  const auto r = ExecutarRelatorio(
      b, {.dialogo = Dialogo({{"pCodigoEstab", "1"}, {"pQuebraInicialPorOperacao", "1"}})});
  EXPECT_THAT(r.linhas,
              ElementsAreArray<std::string>({
                  "8|30|- Entradas",
                  "8|30|",
                  "8|30|Operação 1 - Compra e venda",
                  "8|30|",
                  "8|48|Natureza: 1.102  Compra para comercialização",
                  Detalhe(1, "1.102", "100,00|100,00|18,00"),
                  "10|48|Total Natureza: 1.102  Compra para comercialização|100,00|100,00|18,00",
                  "8|30|",
                  "10|30|Total Operação 1 - Compra e venda|100,00|100,00|18,00",
                  "8|30|",
                  "8|30|Operação 2 - Devolução",
                  "8|30|",
                  "8|48|Natureza: 1.102  Compra para comercialização",
                  Detalhe(2, "1.102", "20,00|20,00|3,60"),
                  "10|48|Total Natureza: 1.102  Compra para comercialização|20,00|20,00|3,60",
                  "8|30|",
                  "10|30|Total Operação 2 - Devolução|20,00|20,00|3,60",
                  "8|30|",
                  "10|30|Total de Entradas " + kPeriodo + "|120,00|120,00|21,60",
                  "FIM",
              }));
}

TEST(DetailedLayout, APagePerMovementNamesTheMovementInTheHeader) {
  BaseFiscal b;
  b.Nota(Mov::Entrada, {.chave = 1, .cfop = 1102, .valor = 100, .imposto = 18});
  b.Nota(Mov::Saida, {.chave = 2, .cfop = 5102, .valor = 30, .imposto = 5.4});
  const auto r = ExecutarRelatorio(
      b, {.dialogo = Dialogo({{"pCodigoEstab", "1"}, {"pQuebraPorMovimento", "1"}})});
  EXPECT_THAT(r.linhas,
              ElementsAreArray<std::string>({
                  "8|30|Natureza: 1.102  Compra para comercialização",
                  Detalhe(1, "1.102", "100,00|100,00|18,00"),
                  "10|30|Total Natureza: 1.102  Compra para comercialização|100,00|100,00|18,00",
                  "8|30|",
                  "10|30|Total " + kPeriodo + "|100,00|100,00|18,00",
                  "FIM",
                  "8|30|Natureza: " + kVenda,
                  Detalhe(2, "5.102", "30,00|30,00|5,40"),
                  "10|30|Total Natureza: " + kVenda + "|30,00|30,00|5,40",
                  "8|30|",
                  "10|30|Total " + kPeriodo + "|30,00|30,00|5,40",
                  "FIM",
              }));
  std::vector<std::string> tipos;
  for (const auto& c : r.trace) {
    if (c["op"] == "param" && c["name"] == "RTipo") tipos.push_back(c["value"]);
  }
  EXPECT_THAT(tipos, ElementsAreArray<std::string>({" - Entrada", " - Saída", " - Saída"}));
}

TEST(DetailedLayout, TaxRowsOfOneDocumentAndRateMakeOneLine) {
  BaseFiscal b;
  b.Documento(Mov::Saida, {.chave = 5});
  b.Imposto(Mov::Saida,
            {.chave = 5, .cfop = 5102, .contabil = 100, .base = 100, .imposto = 18, .tipo = 1});
  b.Imposto(Mov::Saida,
            {.chave = 5, .cfop = 5102, .contabil = 100, .base = 0, .imposto = 10, .tipo = 2});
  b.Complementar(Mov::Saida, {.chave = 5, .seq = 1});
  b.Complementar(Mov::Saida, {.chave = 5, .seq = 2, .obs = 1});
  // Both kinds at once: their rows make one line.
  const auto r =
      ExecutarRelatorio(b, {.dialogo = Dialogo({{"pCodigoEstab", "1"}, {"pImposto", "0"}})});
  const std::string compl1 =
      "13|  Seq:   1   -   Código Observação  1   -    Diferencial de alíquota";
  const std::string compl2 =
      "13|  Seq:   2   -   Código Observação  1   -    Diferencial de alíquota";
  EXPECT_THAT(r.linhas, ElementsAreArray<std::string>({
                            "8|30|- Saídas",
                            "8|30|",
                            "8|30|Natureza: " + kVenda,
                            compl1,
                            compl2,
                            Detalhe(5, "5.102", "100,00|100,00|28,00"),
                            compl1,
                            compl2,
                            "10|30|Total Natureza: " + kVenda + "|100,00|100,00|28,00",
                            "8|30|",
                            "10|30|Total de Saídas " + kPeriodo + "|100,00|100,00|28,00",
                            "FIM",
                        }));
  // The ICMS alone: one line, its complementary entries under it once.
  const auto icms =
      ExecutarRelatorio(b, {.dialogo = Dialogo({{"pCodigoEstab", "1"}, {"pImposto", "1"}})});
  EXPECT_THAT(icms.linhas, ElementsAreArray<std::string>({
                               "8|30|- Saídas",
                               "8|30|",
                               "8|30|Natureza: " + kVenda,
                               Detalhe(5, "5.102", "100,00|100,00|18,00"),
                               compl1,
                               compl2,
                               "10|30|Total Natureza: " + kVenda + "|100,00|100,00|18,00",
                               "8|30|",
                               "10|30|Total de Saídas " + kPeriodo + "|100,00|100,00|18,00",
                               "FIM",
                           }));
}

TEST(DetailedLayout, AnEntryAndAnExitOfOneKeyEachShowOnlyTheirOwnComplementaryEntries) {
  BaseFiscal b;
  b.Nota(Mov::Entrada, {.chave = 7, .cfop = 1102, .valor = 100, .imposto = 18});
  b.Nota(Mov::Saida, {.chave = 7, .cfop = 5102, .valor = 30, .imposto = 5.4});
  b.Complementar(Mov::Entrada, {.chave = 7, .seq = 1});
  b.Complementar(Mov::Saida, {.chave = 7, .seq = 2});
  const auto r = ExecutarRelatorio(b, {.dialogo = Dialogo({{"pCodigoEstab", "1"}})});
  const std::string compl1 =
      "13|  Seq:   1   -   Código Observação  1   -    Diferencial de alíquota";
  const std::string compl2 =
      "13|  Seq:   2   -   Código Observação  1   -    Diferencial de alíquota";
  EXPECT_THAT(r.linhas,
              ElementsAreArray<std::string>({
                  "8|30|- Entradas",
                  "8|30|",
                  "8|30|Natureza: 1.102  Compra para comercialização",
                  Detalhe(7, "1.102", "100,00|100,00|18,00"),
                  compl1,
                  "10|30|Total Natureza: 1.102  Compra para comercialização|100,00|100,00|18,00",
                  "8|30|",
                  "10|30|Total de Entradas " + kPeriodo + "|100,00|100,00|18,00",
                  "8|30|",
                  "8|30|- Saídas",
                  "8|30|",
                  "8|30|Natureza: " + kVenda,
                  Detalhe(7, "5.102", "30,00|30,00|5,40"),
                  compl2,
                  "10|30|Total Natureza: " + kVenda + "|30,00|30,00|5,40",
                  "8|30|",
                  "10|30|Total de Saídas " + kPeriodo + "|30,00|30,00|5,40",
                  "FIM",
              }));
}

// A document's tax rows in an operation coded 0 and in none: each line shows the complementary
// entries of its own operation only.
TEST(DetailedLayout, TaxRowsWithoutOperationShowTheComplementaryEntriesWithoutOperation) {
  BaseFiscal b;
  b.Operacao(0, "Remessa");
  b.Documento(Mov::Saida, {.chave = 5});
  for (const double valor : {100.0, 40.0}) {
    b.Imposto(Mov::Saida, {.chave = 5,
                           .cfop = 5102,
                           .contabil = valor,
                           .base = valor,
                           .imposto = valor * 0.18,
                           .operacao = 0});
  }
  b.Complementar(Mov::Saida, {.chave = 5, .seq = 1, .operacao = 0});
  b.Complementar(Mov::Saida, {.chave = 5, .seq = 2, .operacao = 0});
  b.Sql("update LCTOFISSAIIMPOSTO set CODIGOOPERACAOFIS = null where VALORCONTABIL = 40");
  b.Sql("update LCTOFISSAICOMPL set CODIGOOPERACAOFIS = null where SEQ = 2");
  const auto r = ExecutarRelatorio(b, {.dialogo = Dialogo({{"pCodigoEstab", "1"}})});
  EXPECT_THAT(r.linhas,
              ElementsAreArray<std::string>({
                  "8|30|- Saídas",
                  "8|30|",
                  "8|30|Natureza: " + kVenda,
                  Detalhe(5, "5.102", "40,00|40,00|7,20"),
                  "13|  Seq:   2   -   Código Observação  1   -    Diferencial de alíquota",
                  "8|30|",
                  Detalhe(5, "5.102", "100,00|100,00|18,00"),
                  "13|  Seq:   1   -   Código Observação  1   -    Diferencial de alíquota",
                  "10|30|Total Natureza: " + kVenda + "|140,00|140,00|25,20",
                  "8|30|",
                  "10|30|Total de Saídas " + kPeriodo + "|140,00|140,00|25,20",
                  "FIM",
              }));
}

TEST(DetailedLayout, ATaxRowOfAnotherEstablishmentPrintsNothingUnderThisOne) {
  BaseFiscal b;
  b.Estab(2, "Filial", "Empresa Teste Filial");
  b.Nota(Mov::Saida, {.chave = 1, .cfop = 5102, .valor = 10, .imposto = 1, .estab = 1});
  b.Nota(Mov::Saida, {.chave = 9, .cfop = 5102, .valor = 5, .imposto = 2, .estab = 2});
  const auto r = ExecutarRelatorio(b, {.dialogo = Dialogo({})});
  // Both establishments' rows share the tax-row range of the CFOP: each document prints under
  // its own establishment only, with its own base and tax value.
  EXPECT_THAT(r.linhas, ElementsAreArray<std::string>({
                            "8|30|- Saídas",
                            "8|30|",
                            "8|30|Natureza: " + kVenda,
                            "8|48|0001  Matriz",
                            Detalhe(1, "5.102", "10,00|10,00|1,00"),
                            "10|48|Total 0001  Matriz|10,00|10,00|1,00",
                            "8|30|",
                            "8|48|0002  Filial",
                            Detalhe(9, "5.102", "5,00|5,00|2,00"),
                            "10|48|Total 0002  Filial|5,00|5,00|2,00",
                            "10|30|Total Natureza: " + kVenda + "|15,00|15,00|3,00",
                            "8|30|",
                            "10|30|Total de Saídas " + kPeriodo + "|15,00|15,00|3,00",
                            "FIM",
                        }));
}

TEST(DetailedLayout, RepeatedAccountingValuesOfADocumentCountOnce) {
  BaseFiscal b;
  b.Documento(Mov::Saida, {.chave = 1});
  b.Imposto(Mov::Saida, {.chave = 1, .cfop = 5102, .contabil = 80, .base = 80, .imposto = 8});
  b.Documento(Mov::Saida, {.chave = 2});
  b.Imposto(Mov::Saida, {.chave = 2,
                         .cfop = 5102,
                         .contabil = 50,
                         .base = 0,
                         .imposto = 0,
                         .aliquota = 0,
                         .tipo = 1});
  b.Imposto(Mov::Saida, {.chave = 2,
                         .cfop = 5102,
                         .contabil = 50,
                         .base = 0,
                         .imposto = 0,
                         .aliquota = 0,
                         .tipo = 2});
  const auto r = ExecutarRelatorio(b, {.dialogo = Dialogo({{"pCodigoEstab", "1"}})});
  // 80 of the first document plus 50 of the second, once: the earlier documents stay counted.
  EXPECT_EQ(r.linhas.at(r.linhas.size() - 2),
            "10|30|Total de Saídas " + kPeriodo + "|130,00|80,00|8,00");
}

TEST(DetailedLayout, SeveralCompaniesEachEndTheirPage) {
  BaseFiscal b;
  b.Empresa(2, "Segunda Empresa").Estab(1, "Central", "Segunda Central", "MG", 2);
  b.Pessoa(1, "MG", 2).Operacao(1, "Vendas", 2).Obs(1, "Obs", 2);
  b.Nota(Mov::Saida, {.chave = 1, .cfop = 5102, .valor = 10, .imposto = 1});
  b.Documento(Mov::Saida, {.chave = 1, .empresa = 2});
  b.Imposto(Mov::Saida,
            {.chave = 1, .cfop = 5102, .contabil = 20, .base = 20, .imposto = 2, .empresa = 2});
  const auto r =
      ExecutarRelatorio(b, {.dialogo = Dialogo({{"pCodigoEstab", "1"}}), .empresas = {1, 2}});
  std::vector<std::string> fins;
  for (const auto& l : r.linhas) {
    if (l == "FIM" || l.starts_with("10|30|Total de")) fins.push_back(l);
  }
  EXPECT_THAT(fins, ElementsAreArray<std::string>({
                        "10|30|Total de Saídas " + kPeriodo + "|10,00|10,00|1,00",
                        "FIM",
                        "10|30|Total de Saídas " + kPeriodo + "|20,00|20,00|2,00",
                        "FIM",
                    }));
  std::vector<std::pair<int, int>> progresso;
  for (const auto& c : r.trace) {
    if (c["op"] == "progress") progresso.emplace_back(c["done"], c["total"]);
  }
  EXPECT_THAT(progresso, (ElementsAreArray<std::pair<int, int>>({{1, 2}, {2, 2}})));
}

TEST(DetailedLayout, BothTableKindsPrintTheSame) {
  BaseFiscal b;
  b.Estab(2, "Filial", "Empresa Teste Filial");
  b.Nota(Mov::Entrada, {.chave = 1, .cfop = 1102, .valor = 100, .imposto = 18, .estab = 1});
  b.Nota(Mov::Entrada, {.chave = 2, .cfop = 1102, .valor = 50, .imposto = 9, .estab = 2});
  b.Nota(Mov::Saida, {.chave = 3, .cfop = 5102, .valor = 70, .imposto = 7, .estab = 2});
  b.Complementar(Mov::Saida, {.chave = 3, .estab = 2});
  const auto mem = ExecutarRelatorio(b, {.dialogo = Dialogo({})});
  const auto fd = ExecutarRelatorio(b, {.dialogo = Dialogo({}), .fireDAC = true});
  EXPECT_EQ(mem.linhas, fd.linhas);
  EXPECT_GT(mem.linhas.size(), 20u);
}

}  // namespace
}  // namespace nrw::plugin
