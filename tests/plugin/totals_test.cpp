// Totals that reconcile with the books: small books of ordinary cases through the real plug-in
// in both layouts, random books checked line by line against SQL, and a demo book.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>

#include "demo/demo_database.h"
#include "report_harness.h"
#include "totals_checker.h"

namespace nrw::plugin {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const std::map<std::string, std::string> kJaneiro = {{"pDataInicial", "01/01/2026"},
                                                     {"pDataFinal", "31/01/2026"}};
const std::string kVenda = "5.102  Venda de mercadoria adquirida ou recebida de terceiros";
const std::string kSaidas = "Total de Saídas do Período de 01/01/2026 a 31/01/2026";

std::map<std::string, std::string> Dialogo(const std::string& modelo,
                                           const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> d = kJaneiro;
  d["pModelo"] = modelo;
  for (const auto& [k, v] : extra) d[k] = v;
  return d;
}

// The amount lines of a run: detail lines as "9 <key> <rate>|amounts", totals lines (and the
// captions printed without amounts) as "<caption>|amounts".
std::vector<std::string> LinhasDeValor(const std::vector<std::string>& linhas) {
  std::vector<std::string> valores;
  for (const std::string& l : linhas) {
    std::vector<std::string> partes;
    for (size_t inicio = 0;;) {
      const size_t fim = l.find('|', inicio);
      partes.push_back(l.substr(inicio, fim - inicio));
      if (fim == std::string::npos) break;
      inicio = fim + 1;
    }
    if (partes[0] == "9") {
      valores.push_back("9 " + partes[1] + " " + partes[5] + "|" + partes[6] + "|" + partes[7] +
                        "|" + partes[8]);
    } else if (partes[0] == "10") {
      valores.push_back(partes[2] + "|" + partes[3] + "|" + partes[4] + "|" + partes[5]);
    }
  }
  return valores;
}

// A document with one tax line per {kind, accounting value, base, tax value, rate}.
struct LinhaImposto {
  int tipo;
  double contabil, base, imposto, aliquota;
};

void Documento(BaseFiscal& b, int chave, int cfop, const std::vector<LinhaImposto>& linhas,
               int estab = 1, int operacao = 1) {
  b.Documento(Mov::Saida, {.chave = chave, .estab = estab});
  for (const auto& l : linhas) {
    b.Imposto(Mov::Saida, {.chave = chave,
                           .cfop = cfop,
                           .contabil = l.contabil,
                           .base = l.base,
                           .imposto = l.imposto,
                           .aliquota = l.aliquota,
                           .operacao = operacao,
                           .tipo = l.tipo});
  }
}

// Entries and exits whose documents are in operations 1 and 2 and, one a movement, in none
// (CODIGOOPERACAOFIS NULL).
void LivroComLinhasSemOperacao(BaseFiscal& b) {
  b.Operacao(2, "Devolução");
  const auto documento = [&b](Mov mov, int chave, int cfop, double valor, int operacao) {
    b.Documento(mov, {.chave = chave});
    b.Imposto(mov, {.chave = chave,
                    .cfop = cfop,
                    .contabil = valor,
                    .base = valor,
                    .imposto = valor * 0.18,
                    .operacao = operacao});
  };
  documento(Mov::Saida, 1, 5102, 100, 1);
  documento(Mov::Saida, 2, 5102, 50, 1);
  documento(Mov::Saida, 3, 5102, 30, 2);
  documento(Mov::Entrada, 4, 1102, 70, 2);
  documento(Mov::Entrada, 5, 1102, 20, 2);
  b.Sql("update LCTOFISSAIIMPOSTO set CODIGOOPERACAOFIS = null where CHAVELCTOFISSAI = 2");
  b.Sql("update LCTOFISENTIMPOSTO set CODIGOOPERACAOFIS = null where CHAVELCTOFISENT = 5");
}

// Exits in a registered operation coded 0 and, one document, in none (CODIGOOPERACAOFIS NULL),
// all without base, in one CFOP.
void LivroComOperacaoZeroESemOperacao(BaseFiscal& b) {
  b.Operacao(0, "Remessa");
  Documento(b, 1, 5102, {{1, 100, 0, 0, 0}}, 1, 0);
  Documento(b, 2, 5102, {{1, 40, 0, 0, 0}}, 1, 0);
  b.Sql("update LCTOFISSAIIMPOSTO set CODIGOOPERACAOFIS = null where CHAVELCTOFISSAI = 2");
}

const std::string kCompra = "1.102  Compra para comercialização";
const std::string kEntradas = "Total de Entradas do Período de 01/01/2026 a 31/01/2026";

struct CasoTotais {
  const char* nome;
  std::function<void(BaseFiscal&)> livro;
  std::map<std::string, std::string> dialogo;
  std::vector<std::string> detalhado;
  std::vector<std::string> resumido;
};

class ReconciledTotals : public ::testing::TestWithParam<CasoTotais> {};

TEST_P(ReconciledTotals, BothLayoutsPrintTheBooksAmounts) {
  const CasoTotais& caso = GetParam();
  BaseFiscal b;
  caso.livro(b);
  const auto detalhado = ExecutarRelatorio(b, {.dialogo = Dialogo("1", caso.dialogo)});
  EXPECT_THAT(LinhasDeValor(detalhado.linhas), ElementsAreArray(caso.detalhado)) << "detalhado";
  const auto resumido = ExecutarRelatorio(b, {.dialogo = Dialogo("2", caso.dialogo)});
  EXPECT_THAT(LinhasDeValor(resumido.linhas), ElementsAreArray(caso.resumido)) << "resumido";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReconciledTotals,
    ::testing::Values(
        CasoTotais{
            "zero_base_documents_in_two_establishments",
            [](BaseFiscal& b) {
              b.Estab(2, "Filial", "Empresa Teste Filial");
              Documento(b, 1, 5102, {{1, 100, 0, 0, 0}}, 1);
              Documento(b, 2, 5102, {{1, 50, 0, 0, 0}}, 2);
            },
            {{"pQuebra", "1"}},
            {"9 1 0,00|100,00|0,00|0,00", "Total 0001  Matriz|100,00|0,00|0,00",
             "9 2 0,00|50,00|0,00|0,00", "Total 0002  Filial|50,00|0,00|0,00",
             "Total Natureza: " + kVenda + "|150,00|0,00|0,00", kSaidas + "|150,00|0,00|0,00"},
            {"0001  Matriz|100,00|0,00|0,00", "0002  Filial|50,00|0,00|0,00",
             "*** Totais no Estado|150,00|0,00|0,00",
             "Total Natureza: " + kVenda + "|150,00|0,00|0,00", kSaidas + "|150,00|0,00|0,00"}},
        CasoTotais{"four_digit_cfop_without_base",
                   [](BaseFiscal& b) {
                     Documento(b, 1, 5102, {{1, 70, 0, 0, 0}});
                   },
                   {{"pCodigoEstab", "1"}},
                   {"9 1 0,00|70,00|0,00|0,00", "Total Natureza: " + kVenda + "|70,00|0,00|0,00",
                    kSaidas + "|70,00|0,00|0,00"},
                   {kVenda + "|70,00|0,00|0,00", "*** Totais no Estado|70,00|0,00|0,00",
                    kSaidas + "|70,00|0,00|0,00"}},
        CasoTotais{
            "folded_rows_keep_their_lines",
            [](BaseFiscal& b) {
              b.Cfop(5102001, "Venda A");
              Documento(b, 1, 5102001, {{1, 30, 0, 0, 0}});
              Documento(b, 2, 5102, {{1, 70, 0, 0, 0}});
            },
            {{"pCodigoEstab", "1"}, {"pTipoTotal", "1"}},
            {"9 2 0,00|70,00|0,00|0,00", "Total Natureza: " + kVenda + "|70,00|0,00|0,00",
             "9 1 0,00|30,00|0,00|0,00", "Total Natureza: 5.102.001  Venda A|30,00|0,00|0,00",
             kSaidas + "|100,00|0,00|0,00"},
            {kVenda + "|100,00|0,00|0,00", "*** Totais no Estado|100,00|0,00|0,00",
             kSaidas + "|100,00|0,00|0,00"}},
        CasoTotais{"equal_documents_without_base_never_merge",
                   [](BaseFiscal& b) {
                     Documento(b, 1, 5102, {{1, 40, 0, 0, 0}});
                     Documento(b, 2, 5102, {{1, 40, 0, 0, 0}});
                   },
                   {{"pCodigoEstab", "1"}},
                   {"9 1 0,00|40,00|0,00|0,00", "9 2 0,00|40,00|0,00|0,00",
                    "Total Natureza: " + kVenda + "|80,00|0,00|0,00", kSaidas + "|80,00|0,00|0,00"},
                   {kVenda + "|80,00|0,00|0,00", "*** Totais no Estado|80,00|0,00|0,00",
                    kSaidas + "|80,00|0,00|0,00"}},
        CasoTotais{"untaxed_kind_repeating_the_value",
                   [](BaseFiscal& b) {
                     Documento(b, 1, 5102, {{1, 100, 100, 18, 18}, {2, 100, 0, 5, 18}});
                   },
                   {{"pQuebra", "1"}, {"pImposto", "0"}},
                   {"9 1 18,00|100,00|100,00|23,00", "Total 0001  Matriz|100,00|100,00|23,00",
                    "Total Natureza: " + kVenda + "|100,00|100,00|23,00",
                    kSaidas + "|100,00|100,00|23,00"},
                   {"0001  Matriz|100,00|100,00|23,00", "*** Totais no Estado|100,00|100,00|23,00",
                    "Total Natureza: " + kVenda + "|100,00|100,00|23,00",
                    kSaidas + "|100,00|100,00|23,00"}},
        CasoTotais{"untaxed_kind_first",
                   [](BaseFiscal& b) {
                     Documento(b, 1, 5102, {{2, 100, 0, 5, 18}, {1, 100, 100, 18, 18}});
                   },
                   {{"pQuebra", "1"}, {"pImposto", "0"}},
                   {"9 1 18,00|100,00|100,00|23,00", "Total 0001  Matriz|100,00|100,00|23,00",
                    "Total Natureza: " + kVenda + "|100,00|100,00|23,00",
                    kSaidas + "|100,00|100,00|23,00"},
                   {"0001  Matriz|100,00|100,00|23,00", "*** Totais no Estado|100,00|100,00|23,00",
                    "Total Natureza: " + kVenda + "|100,00|100,00|23,00",
                    kSaidas + "|100,00|100,00|23,00"}},
        CasoTotais{"untaxed_kind_at_a_rate_of_its_own",
                   [](BaseFiscal& b) {
                     Documento(b, 1, 5102, {{1, 100, 100, 18, 18}, {2, 100, 0, 0, 0}});
                   },
                   {{"pCodigoEstab", "1"}, {"pImposto", "0"}},
                   {"9 1 18,00|100,00|100,00|18,00", "9 1 0,00|0,00|0,00|0,00",
                    "Total Natureza: " + kVenda + "|100,00|100,00|18,00",
                    kSaidas + "|100,00|100,00|18,00"},
                   {kVenda + "|100,00|100,00|18,00", "*** Totais no Estado|100,00|100,00|18,00",
                    kSaidas + "|100,00|100,00|18,00"}},
        CasoTotais{"one_kind_counts_its_own_lines_only",
                   [](BaseFiscal& b) {
                     Documento(b, 1, 5102, {{1, 100, 100, 18, 18}, {2, 100, 0, 5, 18}});
                   },
                   {{"pCodigoEstab", "1"}, {"pImposto", "2"}},
                   {"9 1 18,00|100,00|0,00|5,00", "Total Natureza: " + kVenda + "|100,00|0,00|5,00",
                    kSaidas + "|100,00|0,00|5,00"},
                   {kVenda + "|100,00|0,00|5,00", "*** Totais no Estado|100,00|0,00|5,00",
                    kSaidas + "|100,00|0,00|5,00"}},
        CasoTotais{"every_kind_counts_the_document_once_by_its_first_kind",
                   [](BaseFiscal& b) {
                     Documento(b, 1, 5102, {{1, 100, 100, 18, 18}, {3, 100, 135, 6.3, 18}});
                   },
                   {{"pCodigoEstab", "1"}, {"pImposto", "0"}},
                   {"9 1 18,00|100,00|235,00|24,30",
                    "Total Natureza: " + kVenda + "|100,00|235,00|24,30",
                    kSaidas + "|100,00|235,00|24,30"},
                   {kVenda + "|100,00|235,00|24,30", "*** Totais no Estado|100,00|235,00|24,30",
                    kSaidas + "|100,00|235,00|24,30"}},
        CasoTotais{"the_same_document_for_icms_st_alone",
                   [](BaseFiscal& b) {
                     Documento(b, 1, 5102, {{1, 100, 100, 18, 18}, {3, 100, 135, 6.3, 18}});
                   },
                   {{"pCodigoEstab", "1"}, {"pImposto", "3"}},
                   {"9 1 18,00|135,00|135,00|6,30",
                    "Total Natureza: " + kVenda + "|135,00|135,00|6,30",
                    kSaidas + "|135,00|135,00|6,30"},
                   {kVenda + "|135,00|135,00|6,30", "*** Totais no Estado|135,00|135,00|6,30",
                    kSaidas + "|135,00|135,00|6,30"}},
        // A folded row holds a document's lines of every code of its base: it has a base, so the
        // base stands for the value, and the value of a code without base does not add to it.
        // The detailed layout prints each code apart, so it counts the document in each.
        CasoTotais{"folded_row_with_a_base_shows_its_base",
                   [](BaseFiscal& b) {
                     b.Cfop(5102001, "Venda d1");
                     b.Documento(Mov::Saida, {.chave = 1});
                     b.Imposto(Mov::Saida, {.chave = 1,
                                            .cfop = 5102,
                                            .contabil = 100,
                                            .base = 80,
                                            .imposto = 14.4,
                                            .aliquota = 18,
                                            .tipo = 1});
                     b.Imposto(Mov::Saida, {.chave = 1,
                                            .cfop = 5102001,
                                            .contabil = 100,
                                            .base = 0,
                                            .imposto = 0,
                                            .aliquota = 0,
                                            .tipo = 2});
                   },
                   {{"pQuebra", "1"}, {"pTipoTotal", "1"}, {"pImposto", "0"}},
                   {"9 1 18,00|80,00|80,00|14,40", "Total 0001  Matriz|80,00|80,00|14,40",
                    "Total Natureza: " + kVenda + "|80,00|80,00|14,40", "9 1 0,00|100,00|0,00|0,00",
                    "Total 0001  Matriz|100,00|0,00|0,00",
                    "Total Natureza: 5.102.001  Venda d1|100,00|0,00|0,00",
                    kSaidas + "|180,00|80,00|14,40"},
                   {"0001  Matriz|80,00|80,00|14,40", "*** Totais no Estado|80,00|80,00|14,40",
                    "Total Natureza: " + kVenda + "|80,00|80,00|14,40",
                    kSaidas + "|80,00|80,00|14,40"}},
        CasoTotais{"folded_row_counts_a_repeated_value_once",
                   [](BaseFiscal& b) {
                     b.Cfop(5102001, "Venda d1");
                     b.Documento(Mov::Saida, {.chave = 1});
                     b.Imposto(Mov::Saida,
                               {.chave = 1, .cfop = 5102, .contabil = 100, .aliquota = 0, .tipo = 1});
                     b.Imposto(
                         Mov::Saida,
                         {.chave = 1, .cfop = 5102001, .contabil = 100, .aliquota = 0, .tipo = 2});
                   },
                   {{"pCodigoEstab", "1"}, {"pTipoTotal", "1"}, {"pImposto", "0"}},
                   {"9 1 0,00|100,00|0,00|0,00", "Total Natureza: " + kVenda + "|100,00|0,00|0,00",
                    "9 1 0,00|100,00|0,00|0,00",
                    "Total Natureza: 5.102.001  Venda d1|100,00|0,00|0,00",
                    kSaidas + "|200,00|0,00|0,00"},
                   {kVenda + "|100,00|0,00|0,00", "*** Totais no Estado|100,00|0,00|0,00",
                    kSaidas + "|100,00|0,00|0,00"}},
        // Which lines carry the value is decided by kind, never by comparing sums of amounts:
        // the same at every scale.
        CasoTotais{"amounts_below_one_real_go_to_the_first_kind",
                   [](BaseFiscal& b) {
                     Documento(b, 1, 5102,
                               {{1, 0.30, 0, 0, 18}, {1, 0.60, 0, 0, 12}, {2, 0.90, 0, 0, 0}});
                   },
                   {{"pCodigoEstab", "1"}, {"pImposto", "0"}, {"pDetalharNoEstado", "1"}},
                   {"9 1 12,00|0,60|0,00|0,00", "9 1 18,00|0,30|0,00|0,00",
                    "9 1 0,00|0,00|0,00|0,00", "Total Natureza: " + kVenda + "|0,90|0,00|0,00",
                    kSaidas + "|0,90|0,00|0,00"},
                   {kVenda + "|||", "SP (0,00%)|0,00|0,00|0,00", "SP (12,00%)|0,60|0,00|0,00",
                    "SP (18,00%)|0,30|0,00|0,00", "*** Total|0,90|0,00|0,00",
                    kSaidas + "|0,90|0,00|0,00"}},
        CasoTotais{"the_same_a_hundred_times_larger",
                   [](BaseFiscal& b) {
                     Documento(b, 1, 5102, {{1, 30, 0, 0, 18}, {1, 60, 0, 0, 12}, {2, 90, 0, 0, 0}});
                   },
                   {{"pCodigoEstab", "1"}, {"pImposto", "0"}, {"pDetalharNoEstado", "1"}},
                   {"9 1 12,00|60,00|0,00|0,00", "9 1 18,00|30,00|0,00|0,00",
                    "9 1 0,00|0,00|0,00|0,00", "Total Natureza: " + kVenda + "|90,00|0,00|0,00",
                    kSaidas + "|90,00|0,00|0,00"},
                   {kVenda + "|||", "SP (0,00%)|0,00|0,00|0,00", "SP (12,00%)|60,00|0,00|0,00",
                    "SP (18,00%)|30,00|0,00|0,00", "*** Total|90,00|0,00|0,00",
                    kSaidas + "|90,00|0,00|0,00"}},
        CasoTotais{
            "taxed_and_untaxed_documents",
            [](BaseFiscal& b) {
              Documento(b, 1, 5102, {{1, 100, 80, 14.4, 18}});
              Documento(b, 2, 5102, {{1, 50, 0, 0, 0}});
            },
            {{"pCodigoEstab", "1"}},
            {"9 1 18,00|80,00|80,00|14,40", "9 2 0,00|50,00|0,00|0,00",
             "Total Natureza: " + kVenda + "|130,00|80,00|14,40", kSaidas + "|130,00|80,00|14,40"},
            {kVenda + "|130,00|80,00|14,40", "*** Totais no Estado|130,00|80,00|14,40",
             kSaidas + "|130,00|80,00|14,40"}},
        // A base far below the document's value (a reduced base) stands for it all the same,
        // at any size: nothing is cut, as the same value without base shows.
        CasoTotais{
            "a_large_value_with_a_small_base_shows_the_base",
            [](BaseFiscal& b) {
              Documento(b, 1, 5102, {{1, 1234567.89, 1000, 180, 18}});
              Documento(b, 2, 5102, {{1, 1234567.89, 0, 0, 0}});
            },
            {{"pCodigoEstab", "1"}},
            {"9 1 18,00|1.000,00|1.000,00|180,00", "9 2 0,00|1.234.567,89|0,00|0,00",
             "Total Natureza: " + kVenda + "|1.235.567,89|1.000,00|180,00",
             kSaidas + "|1.235.567,89|1.000,00|180,00"},
            {kVenda + "|1.235.567,89|1.000,00|180,00",
             "*** Totais no Estado|1.235.567,89|1.000,00|180,00",
             kSaidas + "|1.235.567,89|1.000,00|180,00"}},
        // Tax rows without operation are printed and counted like any other; under the
        // operation break they make a group of their own in each movement, whose total is
        // theirs alone.
        CasoTotais{"tax_rows_without_operation",
                   LivroComLinhasSemOperacao,
                   {{"pCodigoEstab", "1"}},
                   {"9 4 18,00|70,00|70,00|12,60", "9 5 18,00|20,00|20,00|3,60",
                    "Total Natureza: " + kCompra + "|90,00|90,00|16,20",
                    kEntradas + "|90,00|90,00|16,20", "9 1 18,00|100,00|100,00|18,00",
                    "9 2 18,00|50,00|50,00|9,00", "9 3 18,00|30,00|30,00|5,40",
                    "Total Natureza: " + kVenda + "|180,00|180,00|32,40",
                    kSaidas + "|180,00|180,00|32,40"},
                   {kCompra + "|70,00|70,00|12,60", kCompra + "|20,00|20,00|3,60",
                    "*** Totais no Estado|90,00|90,00|16,20", kEntradas + "|90,00|90,00|16,20",
                    kVenda + "|100,00|100,00|18,00", kVenda + "|50,00|50,00|9,00",
                    kVenda + "|30,00|30,00|5,40", "*** Totais no Estado|180,00|180,00|32,40",
                    kSaidas + "|180,00|180,00|32,40"}},
        CasoTotais{"tax_rows_without_operation_under_the_operation_break",
                   LivroComLinhasSemOperacao,
                   {{"pCodigoEstab", "1"}, {"pQuebraInicialPorOperacao", "1"}},
                   {"9 5 18,00|20,00|20,00|3,60", "Total Natureza: " + kCompra + "|20,00|20,00|3,60",
                    "Total Operação não informada|20,00|20,00|3,60", "9 4 18,00|70,00|70,00|12,60",
                    "Total Natureza: " + kCompra + "|70,00|70,00|12,60",
                    "Total Operação 2 - Devolução|70,00|70,00|12,60",
                    kEntradas + "|90,00|90,00|16,20", "9 2 18,00|50,00|50,00|9,00",
                    "Total Natureza: " + kVenda + "|50,00|50,00|9,00",
                    "Total Operação não informada|50,00|50,00|9,00",
                    "9 1 18,00|100,00|100,00|18,00",
                    "Total Natureza: " + kVenda + "|100,00|100,00|18,00",
                    "Total Operação 1 - Compra e venda|100,00|100,00|18,00",
                    "9 3 18,00|30,00|30,00|5,40", "Total Natureza: " + kVenda + "|30,00|30,00|5,40",
                    "Total Operação 2 - Devolução|30,00|30,00|5,40",
                    kSaidas + "|180,00|180,00|32,40"},
                   {kCompra + "|20,00|20,00|3,60", "*** Totais no Estado|20,00|20,00|3,60",
                    "Total Operação não informada|20,00|20,00|3,60",
                    kCompra + "|70,00|70,00|12,60", "*** Totais no Estado|70,00|70,00|12,60",
                    "Total Operação 2 - Devolução|70,00|70,00|12,60",
                    kEntradas + "|90,00|90,00|16,20", kVenda + "|50,00|50,00|9,00",
                    "*** Totais no Estado|50,00|50,00|9,00",
                    "Total Operação não informada|50,00|50,00|9,00",
                    kVenda + "|100,00|100,00|18,00", "*** Totais no Estado|100,00|100,00|18,00",
                    "Total Operação 1 - Compra e venda|100,00|100,00|18,00",
                    kVenda + "|30,00|30,00|5,40", "*** Totais no Estado|30,00|30,00|5,40",
                    "Total Operação 2 - Devolução|30,00|30,00|5,40",
                    kSaidas + "|180,00|180,00|32,40"}},
        // The rows without operation stay apart from those of an operation coded 0, each
        // totals row with its own documents' value, with and without the operation break.
        CasoTotais{"operation_zero_and_rows_without_operation",
                   LivroComOperacaoZeroESemOperacao,
                   {{"pCodigoEstab", "1"}},
                   {"9 1 0,00|100,00|0,00|0,00", "9 2 0,00|40,00|0,00|0,00",
                    "Total Natureza: " + kVenda + "|140,00|0,00|0,00", kSaidas + "|140,00|0,00|0,00"},
                   {kVenda + "|100,00|0,00|0,00", kVenda + "|40,00|0,00|0,00",
                    "*** Totais no Estado|140,00|0,00|0,00", kSaidas + "|140,00|0,00|0,00"}},
        CasoTotais{"operation_zero_and_rows_without_operation_by_state",
                   LivroComOperacaoZeroESemOperacao,
                   {{"pCodigoEstab", "1"}, {"pDetalharNoEstado", "1"}},
                   {"9 1 0,00|100,00|0,00|0,00", "9 2 0,00|40,00|0,00|0,00",
                    "Total Natureza: " + kVenda + "|140,00|0,00|0,00", kSaidas + "|140,00|0,00|0,00"},
                   {kVenda + "|||", "SP (0,00%)|140,00|0,00|0,00", "*** Total|140,00|0,00|0,00",
                    kSaidas + "|140,00|0,00|0,00"}},
        CasoTotais{"operation_zero_and_rows_without_operation_under_the_operation_break",
                   LivroComOperacaoZeroESemOperacao,
                   {{"pCodigoEstab", "1"}, {"pQuebraInicialPorOperacao", "1"}},
                   {"9 2 0,00|40,00|0,00|0,00", "Total Natureza: " + kVenda + "|40,00|0,00|0,00",
                    "Total Operação não informada|40,00|0,00|0,00", "9 1 0,00|100,00|0,00|0,00",
                    "Total Natureza: " + kVenda + "|100,00|0,00|0,00",
                    "Total Operação 0 - Remessa|100,00|0,00|0,00", kSaidas + "|140,00|0,00|0,00"},
                   {kVenda + "|40,00|0,00|0,00", "*** Totais no Estado|40,00|0,00|0,00",
                    "Total Operação não informada|40,00|0,00|0,00", kVenda + "|100,00|0,00|0,00",
                    "*** Totais no Estado|100,00|0,00|0,00",
                    "Total Operação 0 - Remessa|100,00|0,00|0,00", kSaidas + "|140,00|0,00|0,00"}},
        CasoTotais{
            "grouping_mode_3_groups_nothing",
            [](BaseFiscal& b) {
              b.Cfop(5102001, "Venda A").Cfop(5102002, "Venda B");
              Documento(b, 1, 5102001, {{1, 100, 100, 18, 18}});
              Documento(b, 2, 5102002, {{1, 50, 50, 9, 18}});
            },
            {{"pCodigoEstab", "1"}, {"pTipoTotal", "3"}},
            {"9 1 18,00|100,00|100,00|18,00",
             "Total Natureza: 5.102.001  Venda A|100,00|100,00|18,00", "9 2 18,00|50,00|50,00|9,00",
             "Total Natureza: 5.102.002  Venda B|50,00|50,00|9,00",
             kSaidas + "|150,00|150,00|27,00"},
            {"5.102.001  Venda A|100,00|100,00|18,00", "5.102.002  Venda B|50,00|50,00|9,00",
             "*** Totais no Estado|150,00|150,00|27,00", kSaidas + "|150,00|150,00|27,00"}},
        CasoTotais{"state_lines_sum_the_operations_without_their_break",
                   [](BaseFiscal& b) {
                     b.Operacao(2, "Devolução");
                     Documento(b, 1, 5102, {{1, 100, 100, 18, 18}}, 1, 1);
                     Documento(b, 2, 5102, {{1, 50, 50, 9, 18}}, 1, 2);
                   },
                   {{"pCodigoEstab", "1"}, {"pDetalharNoEstado", "1"}},
                   {"9 1 18,00|100,00|100,00|18,00", "9 2 18,00|50,00|50,00|9,00",
                    "Total Natureza: " + kVenda + "|150,00|150,00|27,00",
                    kSaidas + "|150,00|150,00|27,00"},
                   {kVenda + "|||", "SP (18,00%)|150,00|150,00|27,00",
                    "*** Total|150,00|150,00|27,00", kSaidas + "|150,00|150,00|27,00"}},
        CasoTotais{
            "state_lines_per_operation_with_its_break",
            [](BaseFiscal& b) {
              b.Operacao(2, "Devolução");
              Documento(b, 1, 5102, {{1, 100, 100, 18, 18}}, 1, 1);
              Documento(b, 2, 5102, {{1, 50, 50, 9, 18}}, 1, 2);
            },
            {{"pCodigoEstab", "1"}, {"pDetalharNoEstado", "1"}, {"pQuebraInicialPorOperacao", "1"}},
            {"9 1 18,00|100,00|100,00|18,00", "Total Natureza: " + kVenda + "|100,00|100,00|18,00",
             "Total Operação 1 - Compra e venda|100,00|100,00|18,00", "9 2 18,00|50,00|50,00|9,00",
             "Total Natureza: " + kVenda + "|50,00|50,00|9,00",
             "Total Operação 2 - Devolução|50,00|50,00|9,00", kSaidas + "|150,00|150,00|27,00"},
            {kVenda + "|||", "SP (18,00%)|100,00|100,00|18,00", "*** Total|100,00|100,00|18,00",
             "Total Operação 1 - Compra e venda|100,00|100,00|18,00", kVenda + "|||",
             "SP (18,00%)|50,00|50,00|9,00", "*** Total|50,00|50,00|9,00",
             "Total Operação 2 - Devolução|50,00|50,00|9,00", kSaidas + "|150,00|150,00|27,00"}}),
    [](const auto& info) { return std::string(info.param.nome); });

// Under the operation break the rows without operation open their group with a heading of
// their own in each movement, in both layouts.
TEST(ReconciledTotalsHeadings, RowsWithoutOperationHaveAHeadingOfTheirOwn) {
  BaseFiscal b;
  LivroComLinhasSemOperacao(b);
  for (const char* modelo : {"1", "2"}) {
    SCOPED_TRACE(testing::Message() << "pModelo " << modelo);
    const auto execucao = ExecutarRelatorio(
        b,
        {.dialogo = Dialogo(modelo, {{"pCodigoEstab", "1"}, {"pQuebraInicialPorOperacao", "1"}})});
    std::vector<std::string> operacoes;
    for (const std::string& linha : execucao.linhas) {
      if (linha.starts_with("8|30|Operação")) operacoes.push_back(linha.substr(5));
    }
    EXPECT_THAT(operacoes,
                ElementsAreArray({"Operação não informada", "Operação 2 - Devolução",
                                  "Operação não informada", "Operação 1 - Compra e venda",
                                  "Operação 2 - Devolução"}));
  }
}

// ---------------------------------------------------------------------------------------------
// Random small books: two or three companies and establishments, 4- and 7-digit codes,
// documents with one to four tax lines of three kinds, zero and non-zero bases, equal values in
// different documents, lines in two codes of one family (the value split or repeated), amounts
// below one real; every grouping mode, with the state detail and the operation break on and off,
// each tax kind alone and every kind at once. Each seed is a book and a dialog; a failure names
// the seed.

struct Sorteio {
  explicit Sorteio(uint64_t semente) : gerador(semente) {}
  int Entre(int de, int ate) { return std::uniform_int_distribution<int>(de, ate)(gerador); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(gerador); }
  template <class T>
  const T& Um(const std::vector<T>& opcoes) {
    return opcoes[static_cast<size_t>(Entre(0, static_cast<int>(opcoes.size()) - 1))];
  }
  std::mt19937_64 gerador;
};

const std::vector<int> kCfopsEntrada = {1102, 1102001, 1102002, 2102, 1403, 3102};
const std::vector<int> kCfopsSaida = {5102, 5102001, 5102002, 6102, 6102001, 5405, 7102};

// Another code of the family of a code: the base code of a breakdown, the first breakdown of a
// base code (the books register both for every family the random books use).
int CodigoIrmao(int cfop) {
  if (cfop >= 10000) return cfop / 1000;
  return cfop == 1102 || cfop == 5102 || cfop == 6102 ? cfop * 1000 + 1 : cfop;
}

void LivroAleatorio(BaseFiscal& b, Sorteio& s, int empresas) {
  for (const int c : {1102001, 1102002, 1403, 3102, 5102001, 5102002, 6102001, 7102}) {
    b.Cfop(c, "CFOP " + std::to_string(c));
  }
  const std::vector<std::string> estados = {"SP", "RJ", "MG", "BA"};
  const std::vector<double> valores = {40, 40, 100, 250.5, 1234.56, 19.9, 0.3, 0.6, 0.9};
  const std::vector<double> aliquotas = {0, 12, 18};
  int chave = 0;
  for (int e = 1; e <= empresas; ++e) {
    if (e > 1) {
      b.Empresa(e, "Empresa " + std::to_string(e)).Estab(1, "Matriz", "Matriz", "SP", e);
      b.Pessoa(1, "SP", e).Operacao(1, "Compra e venda", e);
    }
    const int estabs = s.Entre(1, 3);
    for (int est = 2; est <= estabs; ++est) {
      b.Estab(est, "Filial " + std::to_string(est), "Filial", s.Um(estados), e);
    }
    for (int p = 2; p <= 4; ++p) b.Pessoa(p, s.Um(estados), e);
    b.Operacao(2, "Devolução", e);
    const int documentos = s.Entre(3, 14);
    for (int d = 0; d < documentos; ++d) {
      const Mov mov = s.Chance(0.5) ? Mov::Entrada : Mov::Saida;
      ++chave;
      b.Documento(
          mov, {.chave = chave,
                .estab = s.Entre(1, estabs),
                .data = s.Chance(0.9) ? "2026-01-" + std::to_string(s.Entre(10, 28)) : "2026-02-10",
                .numero = s.Entre(1, 6),  // equal numbers in several documents
                .pessoa = s.Entre(1, 4),
                .empresa = e});
      const auto& cfops = mov == Mov::Entrada ? kCfopsEntrada : kCfopsSaida;
      const int cfop = s.Um(cfops);
      const int operacao = s.Entre(1, 2);
      const double valor = s.Um(valores);
      const int linhas = s.Entre(1, 4);
      for (int l = 0; l < linhas; ++l) {
        const double aliquota = s.Um(aliquotas);
        const bool tributada = aliquota != 0 && s.Chance(0.7);
        const double base = tributada ? (s.Chance(0.8) ? valor : 10) : 0;
        int cfopLinha = s.Chance(0.85) ? cfop : s.Um(cfops);
        if (s.Chance(0.25)) cfopLinha = CodigoIrmao(cfopLinha);
        // The same value repeated, a third of it (a split), or another.
        const double contabil = s.Chance(0.65)  ? valor
                                : s.Chance(0.5) ? std::round(valor * 100 / 3) / 100
                                                : s.Um(valores);
        b.Imposto(mov, {.chave = chave,
                        .cfop = cfopLinha,
                        .contabil = contabil,
                        .base = base,
                        .imposto = tributada ? 7.77 : 0,
                        .aliquota = aliquota,
                        .operacao = s.Chance(0.9) ? operacao : 3 - operacao,
                        .tipo = s.Entre(1, 3),
                        .empresa = e});
      }
    }
  }
}

std::map<std::string, std::string> DialogoAleatorio(Sorteio& s) {
  std::map<std::string, std::string> d = kJaneiro;
  d["pQuebra"] = s.Chance(0.5) ? "1" : "2";
  d["pTipoTotal"] = std::to_string(s.Entre(0, 2));
  d["pDetalharNoEstado"] = s.Chance(0.5) ? "1" : "0";
  d["pQuebraInicialPorOperacao"] = s.Chance(0.5) ? "1" : "0";
  d["pQuebraPorMovimento"] = s.Chance(0.3) ? "1" : "0";
  d["pOrdenar"] = std::to_string(s.Entre(0, 2));
  d["pCodigoEstab"] = s.Chance(0.3) ? "1" : "";
  d["pTipoMovimento"] = s.Um(std::vector<std::string>{"1,2", "1,2", "1", "2"});
  return d;
}

// Runs both layouts on the book and checks each against it and against the other; returns what
// the detailed layout printed. Folded into their base codes, the summary's rows count a
// document once across the codes of a base, the detailed layout once in each code: their
// accounting values may differ, never their bases and taxes.
TotalsReport ConferirNosDoisModelos(BaseFiscal& b,
                                    const std::map<std::string, std::string>& dialogo,
                                    const std::vector<int>& empresas, const std::string& contexto) {
  TotalsReport relatorios[2];
  for (const int modelo : {1, 2}) {
    auto d = dialogo;
    d["pModelo"] = std::to_string(modelo);
    const auto r = ExecutarRelatorio(b, {.dialogo = d, .empresas = empresas});
    ConexaoDeTeste conexao(b);
    relatorios[modelo - 1] = CheckTotals(conexao.Conexao(), {r.trace, d, empresas});
    if (std::getenv("NRW_DEBUG_TOTALS") != nullptr && !relatorios[modelo - 1].failures.empty()) {
      for (const auto& l : r.linhas) std::cerr << l << "\n";
    }
    EXPECT_THAT(relatorios[modelo - 1].failures, IsEmpty()) << contexto << ", pModelo " << modelo;
  }
  const auto agrupamento = dialogo.find("pTipoTotal");
  const bool naBase = agrupamento != dialogo.end() && agrupamento->second == "1";
  EXPECT_THAT(CompareLayouts(relatorios[0], relatorios[1], !naBase), IsEmpty()) << contexto;
  // One kind alone may have no line in a small book; every kind at once always has.
  const auto imposto = dialogo.find("pImposto");
  if (imposto != dialogo.end() && imposto->second == "0") {
    EXPECT_GT(relatorios[0].lines + relatorios[1].lines, 0) << contexto << ": nothing printed";
  }
  return relatorios[0];
}

// Every kind at once adds the bases and taxes of the kinds alone, scope by scope.
void ConferirSomaDosTipos(const std::map<int, TotalsReport>& porTipo, const std::string& contexto) {
  std::map<std::string, Cents> soma;
  for (const auto& [tipo, relatorio] : porTipo) {
    if (tipo == 0) continue;
    for (const auto& [escopo, valores] : relatorio.totals) {
      for (const size_t i : {1, 2}) soma[escopo][i] += valores[i];
    }
  }
  for (const auto& [escopo, valores] : porTipo.at(0).totals) {
    const Cents& tipos = soma[escopo];
    EXPECT_TRUE(valores[1] == tipos[1] && valores[2] == tipos[2])
        << contexto << ", " << escopo << ": todos " << valores[1] << "|" << valores[2]
        << ", soma dos tipos " << tipos[1] << "|" << tipos[2];
  }
}

class RandomBooks : public ::testing::TestWithParam<int> {};

TEST_P(RandomBooks, EveryLineAndTotalReconcilesWithTheBook) {
  constexpr int kPorLote = 25;
  for (int semente = GetParam() * kPorLote; semente < (GetParam() + 1) * kPorLote; ++semente) {
    Sorteio s(static_cast<uint64_t>(semente));
    BaseFiscal b;
    const int empresas = s.Entre(2, 3);
    LivroAleatorio(b, s, empresas);
    std::vector<int> todas;
    for (int e = 1; e <= empresas; ++e) todas.push_back(e);
    auto dialogo = DialogoAleatorio(s);
    std::map<int, TotalsReport> porTipo;
    for (const int tipo : {0, 1, 2, 3}) {
      dialogo["pImposto"] = std::to_string(tipo);
      std::string contexto = "seed " + std::to_string(semente) + ":";
      for (const auto& [k, v] : dialogo) contexto += " " + k + "=" + v;
      porTipo[tipo] = ConferirNosDoisModelos(b, dialogo, todas, contexto);
      if (HasFailure()) return;  // the first failing seed is the one to look at
    }
    ConferirSomaDosTipos(porTipo, "seed " + std::to_string(semente));
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomBooks, ::testing::Range(0, 12));

// The demo generator's book: the same totals in both layouts, equal to the books.
TEST(DemoBook, BothLayoutsReconcileWithTheBook) {
  BaseFiscal b([](IConnection& c) { demo::GerarBancoDemo(c, {.Rows = 20000, .Seed = 3}); });
  for (const auto& extra : std::vector<std::map<std::string, std::string>>{
           {{"pQuebra", "1"}},
           {{"pQuebra", "2"}, {"pQuebraInicialPorOperacao", "1"}},
           {{"pQuebra", "1"}, {"pDetalharNoEstado", "1"}, {"pTipoTotal", "2"}}}) {
    std::map<std::string, std::string> dialogo = {{"pDataInicial", "01/01/1900"},
                                                  {"pDataFinal", "31/12/2100"}};
    std::string contexto = "demo";
    for (const auto& [k, v] : extra) {
      dialogo[k] = v;
      contexto += " " + k + "=" + v;
    }
    ConferirNosDoisModelos(b, dialogo, {1}, contexto);
  }
}

}  // namespace
}  // namespace nrw::plugin
