// CFOP folding, code completion and display, accounting value consolidation and running totals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "report_access.h"
#include "report_harness.h"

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
    acesso.FImprimeNatureza(modo);
  }

  RelatorioDeTeste relatorio;
  TnFisORTotalImpostoNatureza objeto{relatorio.Report()};
  TnFisORTotalImpostoNaturezaTeste acesso{objeto};
  TnClientDataSetMem total{"cdsTotal"};
  TnClientDataSetMem natureza{"cdsCFOP"};
};

// Only modes 1 and 2 group: 0 and every other value leave both tables as they are.
class ModesWithoutGrouping : public CfopTotalsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ModesWithoutGrouping, LeaveTheTotalsUntouched) {
  PreencherNatureza(natureza,
                    {{1, 5102001, "Varejo", "Normal"}, {1, 5102002, "Atacado", "Normal"}});
  Total({{"A", 1, 1, 5102001, 100, 50, 5}, {"A", 1, 1, 5102002, 200, 80, 8}}, GetParam());
  acesso.MontarTotaisCFOP();
  EXPECT_THAT(LerTotal(total), ElementsAre(LinhaTotal{"A", 1, 1, 5102001, 100, 50, 5},
                                           LinhaTotal{"A", 1, 1, 5102002, 200, 80, 8}));
  EXPECT_EQ(natureza.RecordCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModesWithoutGrouping, ::testing::Values(0, 3, 4, -1));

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
  acesso.FImprimeNatureza(1);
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
  acesso.FImprimeNatureza(2);
  EXPECT_EQ(acesso.DescricaoNatureza("5102999"), "*** Totalização");
  acesso.FImprimeNatureza(1);
  EXPECT_EQ(acesso.DescricaoNatureza("5102999"), "");
}

// SomarTotal by grouping mode and code.
struct CasoSoma {
  const char* nome;
  int modo;
  const char* cfop;  // nullptr: the dataset has no CodigoCFOP column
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
  acesso.FImprimeNatureza(caso.modo);
  TRecTotal total;
  for (linhas.First(); !linhas.Eof(); linhas.Next()) acesso.SomarTotal(total, linhas);
  EXPECT_EQ(total.ValorContabil, caso.esperado.ValorContabil);
  EXPECT_EQ(total.BaseImposto, caso.esperado.BaseImposto);
  EXPECT_EQ(total.ValorImposto, caso.esperado.ValorImposto);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SumRow,
    ::testing::Values(CasoSoma{"mode2_total_row_skipped", 2, "5102999", {0, 0, 0}},
                      CasoSoma{"mode2_breakdown_added", 2, "5102001", {200, 100, 10}},
                      CasoSoma{"mode2_base_code_added", 2, "5102", {200, 100, 10}},
                      CasoSoma{"mode1_total_row_added", 1, "5102999", {200, 100, 10}},
                      CasoSoma{"mode0_total_row_added", 0, "5102999", {200, 100, 10}},
                      CasoSoma{"mode2_without_cfop_added", 2, nullptr, {200, 100, 10}}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(CfopTotalsTest, TotalWithValueTestsTheSum) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(acesso.TotalComValor({0, 0, 0}));
  EXPECT_FALSE(acesso.TotalComValor({10, -10, 0}));
  EXPECT_TRUE(acesso.TotalComValor({0, 0, 0.01}));
  EXPECT_TRUE(acesso.TotalComValor({nan, 0, 0}));
}

}  // namespace
}  // namespace nrw::plugin
