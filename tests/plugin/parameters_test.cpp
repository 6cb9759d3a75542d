// Reading the dialog into the run's settings, and the dialog's change handler.
#include <gtest/gtest.h>

#include <map>

#include "report_access.h"
#include "report_harness.h"

namespace nrw::plugin {
namespace {

struct CasoParametros {
  const char* nome;
  std::map<std::string, std::string> dialogo;
  int modelo;
  int quebra;
  bool multipla;
  bool estado;
  int origem;
  bool porMovimento;
  bool porOperacao;
  int tipoTotal;
};

class ReadParameters : public ::testing::TestWithParam<CasoParametros> {};

TEST_P(ReadParameters, DerivesTheSettings) {
  const CasoParametros& caso = GetParam();
  RelatorioDeTeste relatorio;
  for (const auto& [nome, valor] : caso.dialogo) relatorio.Dialogo(nome, valor);
  TnFisORTotalImpostoNatureza objeto(relatorio.Report());
  TnFisORTotalImpostoNaturezaTeste acesso(objeto);
  acesso.LerParametros();
  EXPECT_EQ(acesso.FModelo(), caso.modelo);
  EXPECT_EQ(acesso.FQuebra(), caso.quebra);
  EXPECT_EQ(acesso.FMultiplaSelecaoFilial(), caso.multipla);
  EXPECT_EQ(acesso.FDetalharNoEstado(), caso.estado);
  EXPECT_EQ(acesso.FDetalharOrigem(), caso.origem);
  EXPECT_EQ(acesso.FQuebraPorMovimento(), caso.porMovimento);
  EXPECT_EQ(acesso.FQuebraInicialPorOperacao(), caso.porOperacao);
  EXPECT_EQ(acesso.FImprimeNatureza(), caso.tipoTotal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadParameters,
    ::testing::Values(
        CasoParametros{"defaults", {}, 1, 1, true, false, 0, false, false, 0},
        CasoParametros{
            "empty_model_is_detailed", {{"pModelo", ""}}, 1, 1, true, false, 0, false, false, 0},
        CasoParametros{
            "text_model_is_detailed", {{"pModelo", "x"}}, 1, 1, true, false, 0, false, false, 0},
        CasoParametros{"state_detail_needs_summary",
                       {{"pModelo", "1"}, {"pDetalharNoEstado", "1"}},
                       1,
                       1,
                       true,
                       false,
                       0,
                       false,
                       false,
                       0},
        CasoParametros{
            "municipality_without_state",
            {{"pModelo", "1"}, {"pDetalharNoEstado", "1"}, {"pDetalharNoMunicipio", "1"}},
            1,
            1,
            true,
            false,
            2,
            false,
            false,
            0},
        CasoParametros{
            "state_detail_in_summary",
            {{"pModelo", "2"}, {"pDetalharNoEstado", "1"}, {"pDetalharNoMunicipio", "1"}},
            2,
            1,
            true,
            true,
            1,
            false,
            false,
            0},
        CasoParametros{"single_estab_forces_estab_break_in_summary",
                       {{"pModelo", "2"}, {"pQuebra", "1"}, {"pCodigoEstab", "3"}},
                       2,
                       2,
                       false,
                       false,
                       0,
                       false,
                       false,
                       0},
        CasoParametros{"single_estab_forces_cfop_break_in_detail",
                       {{"pModelo", "1"}, {"pQuebra", "2"}, {"pCodigoEstab", "3"}},
                       1,
                       1,
                       false,
                       false,
                       0,
                       false,
                       false,
                       0},
        CasoParametros{"two_estabs_keep_the_break",
                       {{"pModelo", "2"}, {"pQuebra", "1"}, {"pCodigoEstab", "3,4"}},
                       2,
                       1,
                       true,
                       false,
                       0,
                       false,
                       false,
                       0},
        CasoParametros{"interval_keeps_the_break",
                       {{"pModelo", "1"}, {"pQuebra", "2"}, {"pCodigoEstab", "1-3"}},
                       1,
                       2,
                       true,
                       false,
                       0,
                       false,
                       false,
                       0},
        // Any other layout value is the summary layout without what only 2 turns on (0 here).
        CasoParametros{
            "other_model_keeps_the_break_with_one_estab",
            {{"pModelo", "3"}, {"pQuebra", "1"}, {"pCodigoEstab", "3"}, {"pTipoTotal", "3"}},
            0,
            1,
            false,
            false,
            0,
            false,
            false,
            0},
        CasoParametros{"only_one_switches_flags_on",
                       {{"pQuebraPorMovimento", "2"}, {"pQuebraInicialPorOperacao", "2"}},
                       1,
                       1,
                       true,
                       false,
                       0,
                       false,
                       false,
                       0},
        CasoParametros{
            "flags_on",
            {{"pQuebraPorMovimento", "1"}, {"pQuebraInicialPorOperacao", "1"}, {"pTipoTotal", "2"}},
            1,
            1,
            true,
            false,
            0,
            true,
            true,
            2}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoPeriodo {
  const char* inicial;
  const char* final_;
  bool levanta;
};

class Period : public ::testing::TestWithParam<CasoPeriodo> {};

// The run of Imprimir: a reversed period reaches the host as the report's own error.
TEST_P(Period, RejectsOnlyAReversedPeriod) {
  BaseFiscal base;
  const OpcoesExecucao opcoes{
      .dialogo = {{"pDataInicial", GetParam().inicial}, {"pDataFinal", GetParam().final_}}};
  if (GetParam().levanta) {
    try {
      ExecutarRelatorio(base, opcoes);
      FAIL() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Data inicial deve ser inferior a data final.");
    }
  } else {
    EXPECT_NO_THROW(ExecutarRelatorio(base, opcoes));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Period,
                         ::testing::Values(CasoPeriodo{"01/01/2026", "31/01/2026", false},
                                           CasoPeriodo{"31/01/2026", "31/01/2026", false},
                                           CasoPeriodo{"01/02/2026", "31/01/2026", true},
                                           CasoPeriodo{"", "31/01/2026", false},
                                           CasoPeriodo{"01/02/2026", "", true},
                                           CasoPeriodo{"", "", false}));

// The dialog's reaction to a change of the layout field.
struct CasoDialogo {
  const char* nome;
  const char* campo;
  const char* modelo;
  bool mudou;
  bool resumido;
};

class DialogChange : public ::testing::TestWithParam<CasoDialogo> {};

TEST_P(DialogChange, EnablesAndRequiresByLayout) {
  const CasoDialogo& caso = GetParam();
  RelatorioDeTeste relatorio;
  relatorio.Dialogo("pModelo", caso.modelo);
  TnpqPowerParam& params = relatorio.Report().GetParams();
  params.EdEnabledField("pTipoTotal", true);
  params.EdRequiredField("pTipoTotal", true);
  params.EdEnabledField("pOrdenar", true);
  params.EdRequiredField("pOrdenar", true);
  relatorio.LimparTrace();

  TnFisORTotalImpostoNatureza objeto(relatorio.Report());
  TnpqParamItem item(caso.campo, TParamKind::pkString, Variant(""));
  objeto.DoParamChange(nullptr, item);

  const auto chamadas = relatorio.Trace();
  if (!caso.mudou) {
    EXPECT_TRUE(chamadas.empty());
    return;
  }
  const bool r = caso.resumido;
  EXPECT_EQ(chamadas,
            (std::vector<nlohmann::json>{
                EditorLog("enable", "pTipoTotal", r), EditorLog("enable", "pOrdenar", !r),
                EditorLog("require", "pTipoTotal", r), EditorLog("require", "pOrdenar", !r)}));
  EXPECT_EQ(params.EdFindFieldControl("pTipoTotal").Enabled(), r);
  EXPECT_EQ(params.EdFindFieldControl("pOrdenar").Required(), !r);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogChange,
    ::testing::Values(CasoDialogo{"summary", "pModelo", "2", true, true},
                      CasoDialogo{"detailed", "pModelo", "1", true, false},
                      CasoDialogo{"empty", "pModelo", "", true, false},
                      CasoDialogo{"leading_blank", "pModelo", " 2", true, false},
                      CasoDialogo{"leading_zero", "pModelo", "02", true, false},
                      CasoDialogo{"letter_case", "PMODELO", "2", true, true},
                      CasoDialogo{"other_field", "pTipoTotal", "2", false, false}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace nrw::plugin
