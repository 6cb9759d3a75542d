// The exported entry: address checks, the class registry, and the run's life cycle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "nrw/rtl/number_format.h"
#include "plugin/nFisORTotalComplementarNatureza.h"
#include "plugin/nrwBaseDllReg.h"
#include "report_harness.h"

namespace nrw::plugin {
namespace {

using ::testing::ElementsAreArray;

std::string MensagemDe(int32_t endereco) {
  try {
    Imprimir(endereco);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(nenhuma exceção)";
}

TEST(Entry, RejectsAddressesThatAreNoReport) {
  EXPECT_EQ(MensagemDe(0), "Erro: Endereço: 00000000 nao é de relatório.");
  EXPECT_EQ(MensagemDe(-1), "Erro: Endereço: FFFFFFFF nao é de relatório.");
  EXPECT_EQ(MensagemDe(0x12345678), "Erro: Endereço: 12345678 nao é de relatório.");

  const LowPtr<TnClientDataSetMem> outraClasse = MakeLow<TnClientDataSetMem>();
  const int32_t endereco = AddressToInt32(outraClasse.get());
  EXPECT_EQ(MensagemDe(endereco),
            "Erro: Endereço: " + IntToHex(endereco, 8) + " nao é de relatório.");
}

TEST(Entry, RejectsAFreedReport) {
  int32_t endereco = 0;
  {
    RelatorioDeTeste relatorio;
    endereco = relatorio.Endereco();
  }
  EXPECT_EQ(MensagemDe(endereco),
            "Erro: Endereço: " + IntToHex(endereco, 8) + " nao é de relatório.");
}

TEST(Entry, RaisesWhenNoClassIsRegistered) {
  const TnrwBaseDllClass* registrada = ClassDll();
  ASSERT_NE(registrada, nullptr);
  EXPECT_STREQ(registrada->ClassName, "TnFisORTotalImpostoNatureza");
  RelatorioDeTeste relatorio;
  RegistrarClassDll(nullptr);
  EXPECT_EQ(MensagemDe(relatorio.Endereco()), "FClassDll está nil.");
  RegistrarClassDll(registrada);
}

TEST(Entry, ReportsItsVersion) {
  RelatorioDeTeste relatorio;
  TnFisORTotalImpostoNatureza objeto(relatorio.Report());
  EXPECT_EQ(objeto.Versao(), "[versao: 1.1.22.0]");
}

// What a run leaves behind: nothing, also when it fails.
class RunLifeCycle : public ::testing::Test {
 protected:
  Execucao Executar(const OpcoesExecucao& opcoes) {
    antes_ = LiveObjectCount();
    return ExecutarRelatorio(base, opcoes);
  }
  void ExpectNothingLeft() { EXPECT_EQ(LiveObjectCount(), antes_); }

  BaseFiscal base;
  size_t antes_ = 0;
};

TEST_F(RunLifeCycle, AnEmptyCompanySelectionReadsNothing) {
  // Not even the reversed period is looked at.
  const auto r = Executar(
      {.dialogo = {{"pDataInicial", "02/01/2026"}, {"pDataFinal", "01/01/2026"}}, .empresas = {}});
  for (const auto& chamada : r.trace) {
    EXPECT_TRUE(chamada["op"] == "page_header" || chamada["op"] == "page_break") << chamada;
  }
  ExpectNothingLeft();
}

TEST_F(RunLifeCycle, AReversedPeriodRaisesBeforeAnythingIsCreated) {
  antes_ = LiveObjectCount();
  try {
    ExecutarRelatorio(base,
                      {.dialogo = {{"pDataInicial", "02/01/2026"}, {"pDataFinal", "01/01/2026"}}});
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Data inicial deve ser inferior a data final.");
  }
  ExpectNothingLeft();
}

TEST_F(RunLifeCycle, ReportsProgressAfterEachCompany) {
  base.Empresa(2, "Dois").Empresa(3, "Três");
  const auto r = Executar({.dialogo = {{"pModelo", "2"}}, .empresas = {1, 2, 3}});
  std::vector<std::pair<int, int>> progresso;
  for (const auto& c : r.trace) {
    if (c["op"] == "progress") progresso.emplace_back(c["done"], c["total"]);
  }
  EXPECT_THAT(progresso, (ElementsAreArray<std::pair<int, int>>({{1, 3}, {2, 3}, {3, 3}})));
  ExpectNothingLeft();
}

TEST_F(RunLifeCycle, AProviderErrorReachesTheCallerAndLeavesNothing) {
  base.Sql("drop table LCTOFISSAIIMPOSTO");
  antes_ = LiveObjectCount();
  EXPECT_THROW(ExecutarRelatorio(base, {}), EDatabaseError);
  ExpectNothingLeft();
}

TEST_F(RunLifeCycle, AComplementaryQueryErrorReachesTheCallerAndLeavesNothing) {
  base.Sql("drop table SPEDFIS0460");
  antes_ = LiveObjectCount();
  try {
    ExecutarRelatorio(base, {});
    FAIL() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_THAT(e.Message(), ::testing::HasSubstr("SPEDFIS0460"));
  }
  ExpectNothingLeft();
}

TEST_F(RunLifeCycle, AHostileEstablishmentSelectionRaisesBeforeAnyStatementUsesIt) {
  antes_ = LiveObjectCount();
  try {
    ExecutarRelatorio(base, {.dialogo = {{"pCodigoEstab", "1) or (1=1"}}});
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_THAT(e.Message(), ::testing::HasSubstr("1) or (1=1"));
  }
  ExpectNothingLeft();
}

// The column captions of the page header follow the layout.
struct CasoColunas {
  const char* nome;
  std::map<std::string, std::string> dialogo;
  std::vector<nlohmann::json> esperado;
};

nlohmann::json Rotulo(const char* nome, const char* attr, nlohmann::json valor) {
  return {{"op", "label"}, {"name", nome}, {"attr", attr}, {"value", valor}};
}
nlohmann::json Legenda(const char* nome, const char* texto) {
  return {{"op", "caption"}, {"name", nome}, {"text", texto}};
}
std::vector<nlohmann::json> ColunasDetalhe(bool mostrar) {
  std::vector<nlohmann::json> r;
  for (const char* n : {"etiAliqImposto", "etiPessoa", "etiDataLctoFis", "etiNumeroNF",
                        "etiEspecieNF", "etiSerieNF", "etiCodigoCFOP"}) {
    r.push_back(Rotulo(n, "shown", mostrar));
  }
  return r;
}
std::vector<nlohmann::json> Juntar(std::vector<nlohmann::json> a, std::vector<nlohmann::json> b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ColumnCaptions : public ::testing::TestWithParam<CasoColunas> {};

TEST_P(ColumnCaptions, FollowTheLayout) {
  BaseFiscal base;
  const auto r = ExecutarRelatorio(base, {.dialogo = GetParam().dialogo});
  std::vector<nlohmann::json> chamadas;
  for (const auto& c : r.trace) {
    if (c["op"] == "label" || c["op"] == "caption") chamadas.push_back(c);
  }
  EXPECT_EQ(chamadas, GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnCaptions,
    ::testing::Values(
        CasoColunas{"summary_by_cfop",
                    {{"pModelo", "2"}, {"pQuebra", "1"}},
                    Juntar({Rotulo("etiNrLcto", "shown", false)}, ColunasDetalhe(false))},
        CasoColunas{"detailed",
                    {{"pModelo", "1"}},
                    Juntar({Rotulo("etiNrLcto", "left", 30), Rotulo("etiNrLcto", "width", 42),
                            Rotulo("etiNrLcto", "layout", 1), Legenda("etiNrLcto", "Nr Lcto"),
                            Rotulo("etiNrLcto", "shown", true)},
                           ColunasDetalhe(true))},
        CasoColunas{"summary_by_estab_with_operations",
                    {{"pModelo", "2"}, {"pQuebra", "2"}, {"pQuebraInicialPorOperacao", "1"}},
                    Juntar({Rotulo("etiNrLcto", "left", 66), Rotulo("etiNrLcto", "width", 60),
                            Rotulo("etiNrLcto", "layout", 0), Legenda("etiNrLcto", "Natureza"),
                            Rotulo("etiNrLcto", "shown", true)},
                           ColunasDetalhe(false))}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(BlankSeparator, PrintsOnceUntilAnotherLinePrints) {
  BaseFiscal base;
  for (int i = 1; i <= 3; ++i) {
    base.Documento(Mov::Saida, {.chave = i});
    base.Imposto(Mov::Saida, {.chave = i, .cfop = 5102, .contabil = 1, .base = 1});
  }
  const auto r = ExecutarRelatorio(base, {.dialogo = {{"pModelo", "1"}, {"pCodigoEstab", "1"}}});
  for (size_t i = 1; i < r.linhas.size(); ++i) {
    EXPECT_FALSE(r.linhas[i] == "8|30|" && r.linhas[i - 1] == "8|30|") << "line " << i;
  }
  // Never a blank line at the top of a page: the one asked for after the page end is refused.
  auto fim = std::find(r.trace.rbegin(), r.trace.rend(), nlohmann::json{{"op", "end_page"}});
  ASSERT_NE(fim, r.trace.rend());
  auto pedido =
      std::find_if(r.trace.rbegin(), fim, [](const auto& c) { return c["op"] == "can_print"; });
  ASSERT_NE(pedido, fim);
  EXPECT_EQ((*pedido)["result"], false);
}

}  // namespace
}  // namespace nrw::plugin
