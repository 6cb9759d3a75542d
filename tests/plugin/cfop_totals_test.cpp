// CFOP folding, code completion and display, accounting value consolidation and running totals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "plugin/report_access.h"
#include "plugin/report_harness.h"

namespace nrw::plugin {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct LinhaTotal {
  std::string origem;
  int operacao;
  int estab;
  int cfop;
  double contabil, base, imposto;
};

// A totals table shaped as the provider delivers it.
void PreencherTotal(TnClientDataSetMem& t, const std::vector<LinhaTotal>& linhas,
                    TFieldType tipoCFOP = TFieldType::ftInteger) {
  t.Close();
  t.FieldDefs().Clear();
  t.FieldDefs().Add("ORIGEM", TFieldType::ftString, 1);
  t.FieldDefs().Add("CODIGOOPERACAOFIS", TFieldType::ftInteger);
  t.FieldDefs().Add("CODIGOESTAB", TFieldType::ftInteger);
  t.FieldDefs().Add("CODIGOCFOP", tipoCFOP);
  t.FieldDefs().Add("VALORCONTABIL", TFieldType::ftFloat);
  t.FieldDefs().Add("BASEIMPOSTO", TFieldType::ftFloat);
  t.FieldDefs().Add("VALORIMPOSTO", TFieldType::ftFloat);
  t.CreateDataSet();
  for (const auto& l : linhas) {
    t.Append();
    t.FieldByName("ORIGEM").SetAsString(l.origem);
    t.FieldByName("CODIGOOPERACAOFIS").SetAsInteger(l.operacao);
    t.FieldByName("CODIGOESTAB").SetAsInteger(l.estab);
    t.FieldByName("CODIGOCFOP").SetAsInteger(l.cfop);
    t.FieldByName("VALORCONTABIL").SetAsFloat(l.contabil);
    t.FieldByName("BASEIMPOSTO").SetAsFloat(l.base);
    t.FieldByName("VALORIMPOSTO").SetAsFloat(l.imposto);
    t.Post();
  }
}

std::vector<LinhaTotal> LerTotal(TDataSet& t) {
  std::vector<LinhaTotal> linhas;
  for (t.First(); !t.Eof(); t.Next()) {
    linhas.push_back(
        {t.FieldByName("ORIGEM").AsString(), t.FieldByName("CODIGOOPERACAOFIS").AsInteger(),
         t.FieldByName("CODIGOESTAB").AsInteger(), t.FieldByName("CODIGOCFOP").AsInteger(),
         t.FieldByName("VALORCONTABIL").AsFloat(), t.FieldByName("BASEIMPOSTO").AsFloat(),
         t.FieldByName("VALORIMPOSTO").AsFloat()});
  }
  return linhas;
}

bool operator==(const LinhaTotal& a, const LinhaTotal& b) {
  return std::tie(a.origem, a.operacao, a.estab, a.cfop, a.contabil, a.base, a.imposto) ==
         std::tie(b.origem, b.operacao, b.estab, b.cfop, b.contabil, b.base, b.imposto);
}
void PrintTo(const LinhaTotal& l, std::ostream* os) {
  *os << "{" << l.origem << "," << l.operacao << "," << l.estab << "," << l.cfop << ","
      << l.contabil << "," << l.base << "," << l.imposto << "}";
}

void PreencherNatureza(TnClientDataSetMem& t,
                       const std::vector<std::tuple<int, int, std::string, std::string>>& linhas) {
  t.Close();
  t.FieldDefs().Clear();
  t.FieldDefs().Add("CODIGOCFOP", TFieldType::ftInteger);
  t.FieldDefs().Add("CodigoEstab", TFieldType::ftInteger);
  t.FieldDefs().Add("DESCRCFOP", TFieldType::ftString, 200);
  t.FieldDefs().Add("Finalidade", TFieldType::ftString, 20);
  t.CreateDataSet();
  for (const auto& [estab, cfop, descr, finalidade] : linhas) {
    t.Append();
    t.FieldByName("CodigoEstab").SetAsInteger(estab);
    t.FieldByName("CODIGOCFOP").SetAsInteger(cfop);
    t.FieldByName("DESCRCFOP").SetAsString(descr);
    t.FieldByName("Finalidade").SetAsString(finalidade);
    t.Post();
  }
  t.SetIndexFieldNames("CODIGOCFOP");
}

class CfopTotalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    acesso.cdsTotal() = &total;
    acesso.cdsNatureza() = &natureza;
    PreencherNatureza(natureza, {});
  }
  // Installs the totals table with the report's order (no operation break, main break CFOP).
  void Total(const std::vector<LinhaTotal>& linhas, int modo,
             std::string_view ordem = "Origem;CodigoCFOP;CodigoEstab") {
    PreencherTotal(total, linhas);
    total.SetIndexFieldNames(ordem);
    acesso.FImprimeNatureza() = modo;
  }

  RelatorioDeTeste relatorio;
  TnFisORTotalImpostoNatureza objeto{relatorio.Report()};
  TnFisORTotalImpostoNaturezaTeste acesso{objeto};
  TnClientDataSetMem total{"cdsTotal"};
  TnClientDataSetMem natureza{"cdsCFOP"};
};

TEST_F(CfopTotalsTest, ModeZeroLeavesTheTotalsUntouched) {
  Total({{"A", 1, 1, 5102001, 100, 50, 5}, {"A", 1, 1, 5102002, 200, 80, 8}}, 0);
  acesso.MontarTotaisCFOP();
  EXPECT_THAT(LerTotal(total), ElementsAre(LinhaTotal{"A", 1, 1, 5102001, 100, 50, 5},
                                           LinhaTotal{"A", 1, 1, 5102002, 200, 80, 8}));
}

TEST_F(CfopTotalsTest, ModeOneFoldsBreakdownsIntoTheBaseCodeAndCompletionAddsZeros) {
  Total({{"A", 1, 1, 5102001, 100, 50, 5}, {"A", 1, 1, 5102002, 200, 80, 8}}, 1);
  acesso.MontarTotaisCFOP();
  EXPECT_THAT(LerTotal(total), ElementsAre(LinhaTotal{"A", 1, 1, 5102, 300, 130, 13}));
  acesso.CompletarCFOP();
  EXPECT_THAT(LerTotal(total), ElementsAre(LinhaTotal{"A", 1, 1, 5102000, 300, 130, 13}));
  EXPECT_EQ(total.IndexFieldNames(), "Origem;CodigoCFOP;CodigoEstab");
}

// Rows that differ in any grouping column stay apart.
struct GrupoSeparado {
  const char* nome;
  LinhaTotal segunda;
};
class ModeOneKeepsGroupsApart : public CfopTotalsTest,
                                public ::testing::WithParamInterface<GrupoSeparado> {};

TEST_P(ModeOneKeepsGroupsApart, OneRowPerGroup) {
  Total({{"A", 1, 1, 5102001, 100, 50, 5}, GetParam().segunda}, 1);
  acesso.MontarTotaisCFOP();
  const auto linhas = LerTotal(total);
  ASSERT_EQ(linhas.size(), 2u);
  for (const auto& l : linhas) EXPECT_EQ(l.cfop, 5102);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, ModeOneKeepsGroupsApart,
    ::testing::Values(GrupoSeparado{"estab", {"A", 1, 2, 5102002, 200, 80, 8}},
                      GrupoSeparado{"origem", {"B", 1, 1, 5102002, 200, 80, 8}},
                      GrupoSeparado{"operacao", {"A", 2, 1, 5102002, 200, 80, 8}}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(CfopTotalsTest, ModeOneFoldsAFourDigitCodeWithItsBreakdowns) {
  Total({{"A", 1, 1, 5102, 10, 0, 1}, {"A", 1, 1, 5102001, 100, 50, 5}}, 1);
  acesso.MontarTotaisCFOP();
  EXPECT_THAT(LerTotal(total), ElementsAre(LinhaTotal{"A", 1, 1, 5102, 110, 50, 6}));
}

TEST_F(CfopTotalsTest, ModeTwoAddsATotalizationRowAfterTheBreakdownsOfItsGroup) {
  Total({{"A", 1, 1, 5102001, 100, 50, 5},
         {"A", 1, 1, 5102002, 200, 80, 8},
         {"A", 1, 1, 5405001, 7, 0, 0},
         {"A", 1, 1, 6102001, 1, 1, 1}},
        2);
  acesso.MontarTotaisCFOP();
  EXPECT_THAT(LerTotal(total), ElementsAre(LinhaTotal{"A", 1, 1, 5102001, 100, 50, 5},
                                           LinhaTotal{"A", 1, 1, 5102002, 200, 80, 8},
                                           LinhaTotal{"A", 1, 1, 5102999, 300, 130, 13},
                                           LinhaTotal{"A", 1, 1, 5405001, 7, 0, 0},
                                           LinhaTotal{"A", 1, 1, 6102001, 1, 1, 1}));
}

TEST_F(CfopTotalsTest, ModeTwoTotalizationRowSortsWithinItsEstablishment) {
  Total({{"A", 1, 1, 5102001, 1, 0, 0},
         {"A", 1, 1, 5102002, 2, 0, 0},
         {"A", 1, 2, 5102001, 4, 0, 0},
         {"A", 1, 2, 5102002, 8, 0, 0}},
        2, "Origem;CodigoEstab;CodigoCFOP");
  acesso.MontarTotaisCFOP();
  std::vector<std::pair<int, int>> ordem;
  for (const auto& l : LerTotal(total)) ordem.emplace_back(l.estab, l.cfop);
  EXPECT_THAT(
      ordem,
      ElementsAreArray(std::vector<std::pair<int, int>>{
          {1, 5102001}, {1, 5102002}, {1, 5102999}, {2, 5102001}, {2, 5102002}, {2, 5102999}}));
}

TEST_F(CfopTotalsTest, ModeTwoGivesNoTotalizationRowToASingleBreakdown) {
  Total({{"A", 1, 1, 5102001, 100, 50, 5}, {"A", 1, 2, 5102002, 200, 80, 8}}, 2);
  acesso.MontarTotaisCFOP();
  EXPECT_EQ(LerTotal(total).size(), 2u);
}

TEST_F(CfopTotalsTest, ModeOneFoldsTheCfopTableKeepingTheLowestCodesDescription) {
  PreencherNatureza(natureza, {{1, 5102002, "segunda", "F2"},
                               {1, 5102001, "primeira", "F1"},
                               {2, 5102002, "outra filial", "F3"},
                               {2, 5102001, "outra primeira", "F4"}});
  Total({{"A", 1, 1, 5102001, 1, 0, 0}}, 1);
  acesso.MontarTotaisCFOP();
  EXPECT_EQ(natureza.IndexFieldNames(), "CODIGOCFOP");
  std::vector<std::tuple<int, int, std::string, std::string>> linhas;
  natureza.SetIndexFieldNames("CodigoEstab");
  for (natureza.First(); !natureza.Eof(); natureza.Next()) {
    linhas.emplace_back(natureza.FieldByName("CodigoEstab").AsInteger(),
                        natureza.FieldByName("CODIGOCFOP").AsInteger(),
                        natureza.FieldByName("DESCRCFOP").AsString(),
                        natureza.FieldByName("Finalidade").AsString());
  }
  EXPECT_THAT(linhas, ElementsAre(std::make_tuple(1, 5102, "primeira", "F1"),
                                  std::make_tuple(2, 5102, "outra primeira", "F4")));
}

TEST_F(CfopTotalsTest, ANonDigitCodeRaisesTheConversionErrorAndRestoresTheCfopTableOrder) {
  TnClientDataSetMem texto{"cdsCFOP"};
  texto.FieldDefs().Add("CODIGOCFOP", TFieldType::ftString, 7);
  texto.FieldDefs().Add("CodigoEstab", TFieldType::ftInteger);
  texto.FieldDefs().Add("DESCRCFOP", TFieldType::ftString, 20);
  texto.FieldDefs().Add("Finalidade", TFieldType::ftString, 20);
  texto.CreateDataSet();
  texto.Append();
  texto.FieldByName("CODIGOCFOP").SetAsString("X102001");
  texto.FieldByName("CodigoEstab").SetAsInteger(1);
  texto.Post();
  texto.SetIndexFieldNames("CODIGOCFOP");
  acesso.cdsNatureza() = &texto;
  Total({{"A", 1, 1, 5102001, 1, 0, 0}}, 1);
  EXPECT_THROW(acesso.MontarTotaisCFOP(), EConvertError);
  EXPECT_EQ(texto.IndexFieldNames(), "CODIGOCFOP");
}

TEST_F(CfopTotalsTest, ANonDigitCodeInTheTotalsRaisesTheConversionError) {
  PreencherTotal(total, {}, TFieldType::ftString);
  total.Append();
  total.FieldByName("CODIGOCFOP").SetAsString("51A2");
  total.Post();
  total.SetIndexFieldNames("Origem;CodigoCFOP");
  EXPECT_THROW(acesso.CompletarCFOP(), EConvertError);
  EXPECT_EQ(total.IndexFieldNames(), "Origem;CodigoCFOP");
  acesso.FImprimeNatureza() = 1;
  EXPECT_THROW(acesso.MontarTotaisCFOP(), EConvertError);
}

TEST_F(CfopTotalsTest, CompletionTouchesOnlyFourDigitCodes) {
  Total({{"A", 1, 1, 510, 0, 0, 0},
         {"A", 1, 1, 5102, 0, 0, 0},
         {"A", 1, 1, 51020, 0, 0, 0},
         {"A", 1, 1, 510200, 0, 0, 0},
         {"A", 1, 1, 5102001, 0, 0, 0},
         {"A", 1, 1, 5102999, 0, 0, 0}},
        0, "");
  acesso.CompletarCFOP();
  std::vector<int> codigos;
  for (const auto& l : LerTotal(total)) codigos.push_back(l.cfop);
  EXPECT_THAT(codigos, ElementsAre(510, 5102000, 51020, 510200, 5102001, 5102999));
}

TEST_F(CfopTotalsTest, DisplayFormShowsListedCodesWholeAndOthersAsTheirBase) {
  PreencherNatureza(natureza, {{1, 5102001, "listado", "F"}, {1, 5102, "base", "F"}});
  EXPECT_EQ(acesso.GambiFormatarCFOP("5102001"), "5.102.001");
  EXPECT_EQ(acesso.GambiFormatarCFOP("5102002"), "5.102");
  EXPECT_EQ(acesso.GambiFormatarCFOP("5102000"), "5.102");
  EXPECT_EQ(acesso.GambiFormatarCFOP("510"), "510");
}

TEST_F(CfopTotalsTest, DescriptionOfACompletedCodeFallsBackToItsBase) {
  PreencherNatureza(natureza, {{1, 5102, "Venda", "F"}});
  acesso.ixNAT_DESCRCFOP() = natureza.FieldByName("DESCRCFOP").Index();
  EXPECT_EQ(acesso.DescricaoNatureza("5102000"), "Venda");
  EXPECT_EQ(acesso.DescricaoNatureza("5102001"), "");
  EXPECT_EQ(acesso.DescricaoNatureza(""), "");
  acesso.FImprimeNatureza() = 2;
  EXPECT_EQ(acesso.DescricaoNatureza("5102999"), "*** Totalização");
  acesso.FImprimeNatureza() = 1;
  EXPECT_EQ(acesso.DescricaoNatureza("5102999"), "");
}

// Consolidation of the accounting value, on both kinds of tax-row tables.
struct CasoConsolidacao {
  const char* nome;
  double base;
  double contabil;
  std::vector<double> linhas;  // VALORCONTABIL of the tax lines behind the row
  double esperado;
};

class Consolidation : public CfopTotalsTest,
                      public ::testing::WithParamInterface<std::tuple<CasoConsolidacao, bool>> {};

template <class Tabela>
void PreencherImpostos(Tabela& t, const std::vector<double>& valores) {
  t.FieldDefs().Add("ORIGEM", TFieldType::ftString, 1);
  t.FieldDefs().Add("CODIGOCFOP", TFieldType::ftInteger);
  t.FieldDefs().Add("CODIGOOPERACAOFIS", TFieldType::ftInteger);
  t.FieldDefs().Add("NUMERONF", TFieldType::ftInteger);
  t.FieldDefs().Add("VALORCONTABIL", TFieldType::ftFloat);
  t.CreateDataSet();
  int numero = 0;
  const auto linha = [&](const char* origem, int cfop, int operacao, double valor) {
    t.Append();
    t.FieldByName("ORIGEM").SetAsString(origem);
    t.FieldByName("CODIGOCFOP").SetAsInteger(cfop);
    t.FieldByName("CODIGOOPERACAOFIS").SetAsInteger(operacao);
    t.FieldByName("NUMERONF").SetAsInteger(++numero);
    t.FieldByName("VALORCONTABIL").SetAsFloat(valor);
    t.Post();
  };
  // Neighbours of the range that must stay out of it.
  linha("A", 5102001, 2, 1000);
  linha("B", 5102001, 1, 1000);
  for (const double v : valores) linha("A", 5102001, 1, v);
  linha("A", 5102002, 1, 1000);
  t.SetIndexFieldNames("ORIGEM;CODIGOCFOP;CodigoOperacaoFis;NUMERONF");
}

TEST_P(Consolidation, RewritesTheAccountingValue) {
  const auto& [caso, fireDAC] = GetParam();
  acesso.FDM() = std::make_unique<TnDMPowerParam>("provedor");
  acesso.FDM()->SetUsaFireDAC(fireDAC);
  TnClientDataSetMem impostosMem;
  TnFDMemTable impostosFD;
  TDataSet* impostos = fireDAC ? static_cast<TDataSet*>(&impostosFD) : &impostosMem;
  if (fireDAC) {
    PreencherImpostos(impostosFD, caso.linhas);
  } else {
    PreencherImpostos(impostosMem, caso.linhas);
  }
  acesso.cdsImposto() = impostos;
  Total({{"A", 1, 1, 5102001, caso.contabil, caso.base, 3}}, 0);
  acesso.ixTOT_ORIGEM() = 0;
  acesso.ixTOT_CODIGOOPERACAOFIS() = 1;
  acesso.ixTOT_CODIGOCFOP() = 3;
  acesso.ixTOT_VALORCONTABIL() = 4;
  acesso.ixTOT_BASEIMPOSTO() = 5;
  total.First();
  acesso.ConsolidarValorContabil();
  EXPECT_EQ(total.FieldByName("VALORCONTABIL").AsFloat(), caso.esperado);
  EXPECT_EQ(total.FieldByName("BASEIMPOSTO").AsFloat(), caso.base);
  EXPECT_EQ(total.FieldByName("VALORIMPOSTO").AsFloat(), 3);
  EXPECT_EQ(total.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(impostos->RecordCount(), static_cast<int>(caso.linhas.size()) + 3) << "range left set";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Consolidation,
    ::testing::Combine(::testing::Values(CasoConsolidacao{"base_wins", 50, 80, {1, 2}, 50},
                                         CasoConsolidacao{"negative_base", -10, 80, {}, -10},
                                         CasoConsolidacao{"no_lines", 0, 80, {}, 0},
                                         CasoConsolidacao{"repeated", 0, 0, {100, 100, 100}, 100},
                                         CasoConsolidacao{
                                             "all_different", 0, 0, {100, 200, 300}, 600},
                                         CasoConsolidacao{"single", 0, 0, {75}, 75},
                                         CasoConsolidacao{"run_then_other", 0, 0, {5, 5, 7}, 12},
                                         CasoConsolidacao{"other_then_run", 0, 0, {5, 7, 7}, 12},
                                         CasoConsolidacao{"runs_apart", 0, 0, {5, 7, 5}, 17}),
                       ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).nome) +
             (std::get<1>(info.param) ? "_firedac" : "_mem");
    });

// SomarTotal by grouping mode, code and flag.
struct CasoSoma {
  const char* nome;
  int modo;
  const char* cfop;  // nullptr: the dataset has no CodigoCFOP column
  bool acumular;
  TRecTotal esperado;
};

class SumRow : public CfopTotalsTest, public ::testing::WithParamInterface<CasoSoma> {};

TEST_P(SumRow, AddsOrSkipsTheRow) {
  const CasoSoma& caso = GetParam();
  TnClientDataSetMem linhas;
  if (caso.cfop != nullptr) linhas.FieldDefs().Add("CODIGOCFOP", TFieldType::ftString, 7);
  linhas.FieldDefs().Add("VALORCONTABIL", TFieldType::ftFloat);
  linhas.FieldDefs().Add("BASEIMPOSTO", TFieldType::ftFloat);
  linhas.FieldDefs().Add("VALORIMPOSTO", TFieldType::ftFloat);
  linhas.CreateDataSet();
  for (int i = 0; i < 2; ++i) {
    linhas.Append();
    if (caso.cfop != nullptr) linhas.FieldByName("CODIGOCFOP").SetAsString(caso.cfop);
    linhas.FieldByName("VALORCONTABIL").SetAsFloat(100);
    linhas.FieldByName("BASEIMPOSTO").SetAsFloat(50);
    linhas.FieldByName("VALORIMPOSTO").SetAsFloat(5);
    linhas.Post();
  }
  acesso.FImprimeNatureza() = caso.modo;
  TRecTotal total;
  for (linhas.First(); !linhas.Eof(); linhas.Next())
    acesso.SomarTotal(total, linhas, caso.acumular);
  EXPECT_EQ(total.ValorContabil, caso.esperado.ValorContabil);
  EXPECT_EQ(total.BaseImposto, caso.esperado.BaseImposto);
  EXPECT_EQ(total.ValorImposto, caso.esperado.ValorImposto);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SumRow,
    ::testing::Values(CasoSoma{"mode2_total_row_skipped", 2, "5102999", true, {0, 0, 0}},
                      CasoSoma{"mode2_breakdown_added", 2, "5102001", true, {200, 100, 10}},
                      CasoSoma{"mode2_base_code_added", 2, "5102", true, {200, 100, 10}},
                      CasoSoma{"mode1_total_row_added", 1, "5102999", true, {200, 100, 10}},
                      CasoSoma{"mode0_total_row_added", 0, "5102999", true, {200, 100, 10}},
                      CasoSoma{"mode2_without_cfop_added", 2, nullptr, true, {200, 100, 10}},
                      CasoSoma{"flag_clear_replaces_value", 0, "5102001", false, {100, 100, 10}}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(CfopTotalsTest, TotalWithValueTestsTheSum) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(acesso.TotalComValor({0, 0, 0}));
  EXPECT_FALSE(acesso.TotalComValor({10, -10, 0}));
  EXPECT_TRUE(acesso.TotalComValor({0, 0, 0.01}));
  EXPECT_TRUE(acesso.TotalComValor({nan, 0, 0}));
}

TEST_F(CfopTotalsTest, AccumulatingAddsTheBaseOrTheRepeatedValueOnce) {
  TRecTotal destino{1000, 0, 0};
  acesso.AcumularTotal({80, 50, 5}, destino, false);
  EXPECT_EQ(destino.ValorContabil, 1050) << "a row with a base adds its base";
  acesso.AcumularTotal({70, 0, 1}, destino, true);
  EXPECT_EQ(destino.ValorContabil, 1120);
  acesso.AcumularTotal({70, 0, 1}, destino, false);
  EXPECT_EQ(destino.ValorContabil, 1120) << "a repeated value keeps what was accumulated";
  EXPECT_EQ(destino.BaseImposto, 50);
  EXPECT_EQ(destino.ValorImposto, 7);
}

}  // namespace
}  // namespace nrw::plugin
