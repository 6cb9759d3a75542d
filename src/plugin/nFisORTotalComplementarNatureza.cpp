// The run: parameters, column captions, header, section handler, dialog handler, clean-up.
#include "plugin/nFisORTotalComplementarNatureza.h"

#include <initializer_list>
#include <utility>

#include "plugin/layout_objects.h"
#include "plugin/nrwBaseDllReg.h"

namespace nrw::plugin {
namespace {

std::unique_ptr<TnrwBaseDll> CriarRelatorio(TnrwReport& report) {
  return std::make_unique<TnFisORTotalImpostoNatureza>(report);
}

// The library registers its report class while it loads.
[[maybe_unused]] const bool classeRegistrada = [] {
  RegistrarClassDll(&TnFisORTotalImpostoNatureza::Classe);
  return true;
}();

}  // namespace

const TnrwBaseDllClass TnFisORTotalImpostoNatureza::Classe = {"TnFisORTotalImpostoNatureza",
                                                              &CriarRelatorio};

TnFisORTotalImpostoNatureza::TnFisORTotalImpostoNatureza(TnrwReport& report)
    : TnrwBaseDll(report) {}

// The host's report outlives this object: never leave it a handler pointing here.
TnFisORTotalImpostoNatureza::~TnFisORTotalImpostoNatureza() {
  Liberar();
}

// The project's version, which the build passes in (NRW_VERSION), with the build number 0.
std::string TnFisORTotalImpostoNatureza::Versao() {
  return "[versao: " NRW_VERSION ".0]";
}

void TnFisORTotalImpostoNatureza::ImprimirInterno() {
  TDataSet& empresas = Empresas();
  empresas.First();
  if (empresas.IsEmpty()) return;
  int progresso = 0;
  const int total = empresas.RecordCount();

  LerParametros();
  ConfigurarColunas();
  CriarCabecalho();
  const TScopeExit liberar([this] { Liberar(); });

  CriarProvedor();
  const int ixCodigoEmpresa = empresas.FieldByName("CODIGOEMPRESA").Index();
  empresas.First();
  while (!empresas.Eof()) {
    FOldValor.clear();
    FOldCodigoOperacaoFis.reset();
    FCodigoEmpresa = empresas.Fields(ixCodigoEmpresa).AsInteger();
    FCabecalho->Executar(FCodigoEmpresa);
    AbrirDadosEmpresa();
    OrdenarDocumentos();
    if (FModelo == TModelo::Detalhado) {
      ImprimirModeloDetalhado();
    } else {
      ImprimirModeloResumido();
    }
    ++progresso;
    Report().CSLShowProgress(progresso, total);
    empresas.Next();
  }
}

void TnFisORTotalImpostoNatureza::Liberar() noexcept {
  FDM.reset();
  cdsImposto = cdsDocFiscal = nullptr;
  cdsNatureza = cdsFilial = cdsTotal = cdsOperacao = nullptr;
  FCabecalho.reset();
  Report().OnBeforeSection() = TSectionEvent{};
  DestruirSQL(cdsComplementar);
  FMapComplementar.reset();
}

namespace {

// The dialog's integers in the report's terms (see the enums' comments in the class).
template <class TEnum>
TEnum Escolha(int AValor, std::initializer_list<std::pair<int, TEnum>> AValores, TEnum AOutro) {
  for (const auto& [valor, escolha] : AValores) {
    if (valor == AValor) return escolha;
  }
  return AOutro;
}

}  // namespace

TnFisORTotalImpostoNatureza::TMovimento TnFisORTotalImpostoNatureza::MovimentoDe(
    std::string_view AOrigem) {
  return AOrigem == "A" ? TMovimento::Entradas : TMovimento::Saidas;
}

void TnFisORTotalImpostoNatureza::LerParametros() {
  FDataInicial = StrToDateDef(RepParam("pDataInicial"), TDateTime(0));
  FDataFinal = StrToDateDef(RepParam("pDataFinal"), TDateTime(0));
  if (FDataInicial > FDataFinal) throw Exception("Data inicial deve ser inferior a data final.");

  FModelo = Escolha(StrToIntDef(RepParam("pModelo"), 1),
                    {{1, TModelo::Detalhado}, {2, TModelo::Resumido}}, TModelo::OutroResumido);
  FQuebra = Escolha(StrToIntDef(RepParam("pQuebra"), 1),
                    {{1, TQuebra::PorNatureza}, {2, TQuebra::PorFilial}}, TQuebra::Outra);
  FOrdenar = Escolha(StrToIntDef(RepParam("pOrdenar"), 0),
                     {{1, TOrdem::PorData}, {2, TOrdem::PorChave}}, TOrdem::PorNumero);
  FQuebraInicialPorOperacao = StrToIntDef(RepParam("pQuebraInicialPorOperacao"), 0) == 1;
  FQuebraPorMovimento = StrToIntDef(RepParam("pQuebraPorMovimento"), 0) == 1;
  FDetalharNoEstado =
      FModelo == TModelo::Resumido && StrToIntDef(RepParam("pDetalharNoEstado"), 0) == 1;
  FDetalharNoMunicipio = StrToIntDef(RepParam("pDetalharNoMunicipio"), 0) == 1;
  FDetalharOrigem = FDetalharNoEstado      ? TDetalheOrigem::Estado
                    : FDetalharNoMunicipio ? TDetalheOrigem::Municipio
                                           : TDetalheOrigem::Nenhum;

  // A single establishment code converts to a non-zero integer; a list, an interval or nothing
  // does not.
  FMultiplaSelecaoFilial = StrToIntDef(RepParam("pCodigoEstab"), 0) == 0;
  if (!FMultiplaSelecaoFilial && FModelo == TModelo::Resumido) {
    FQuebra = TQuebra::PorFilial;
  } else if (!FMultiplaSelecaoFilial && FModelo == TModelo::Detalhado) {
    FQuebra = TQuebra::PorNatureza;
  }
  FImprimeNatureza =
      Escolha(StrToIntDef(RepParam("pTipoTotal"), 0),
              {{1, TAgrupamento::NaBase}, {2, TAgrupamento::Totalizacao}}, TAgrupamento::Nenhum);
}

void TnFisORTotalImpostoNatureza::ConfigurarColunas() {
  TnrwLabel& nrLcto = Report().LabelByName(layout::etiNrLcto);
  if (FModelo == TModelo::Resumido && FQuebra == TQuebra::PorFilial) {
    nrLcto.SetLeft(RecuoQuebra(2));
    nrLcto.SetWidth(60);
    nrLcto.SetLayout(0);
    Report().SetObjCaption(layout::etiNrLcto, "Natureza");
    nrLcto.SetShown(true);
  } else if (FModelo == TModelo::Detalhado) {
    nrLcto.SetLeft(RecuoQuebra(0));
    nrLcto.SetWidth(42);
    nrLcto.SetLayout(1);
    Report().SetObjCaption(layout::etiNrLcto, "Nr Lcto");
    nrLcto.SetShown(true);
  } else {
    nrLcto.SetShown(false);
  }
  for (const std::string_view coluna : layout::etiColunasDetalhe) {
    Report().LabelByName(coluna).SetShown(FModelo == TModelo::Detalhado);
  }
}

void TnFisORTotalImpostoNatureza::CriarCabecalho() {
  const std::string estabelecimentos = Trim(RepParam("pCodigoEstab"));
  FCabecalho = std::make_unique<TnCabecalhoRelatorio>(Report(), false, false, false, false, false,
                                                      TVariantArray{11, 11}, 12, 1, 1,
                                                      estabelecimentos, "", false);
  Report().OnBeforeSection() =
      TSectionEvent{[this](TObject* sender, int secao) { DoBeforeSection(sender, secao); }, this};
  cdsOperacao = nullptr;
  cdsNatureza = nullptr;
  cdsFilial = nullptr;
  cdsTotal = nullptr;
  cdsImposto = nullptr;
  cdsDocFiscal = nullptr;
}

// A page header prints the host's header; any line but a blank separator re-arms the separator.
void TnFisORTotalImpostoNatureza::DoBeforeSection(TObject* /*Sender*/, int ASecao) {
  if (ASecao == layout::SecaoCabecalho) FCabecalho->ImpressaoCabecalho();
  if (ASecao == layout::SecaoQuebra && RepParam(layout::RQuebra).empty()) return;
  FLinhaEmBranco = false;
}

void TnFisORTotalImpostoNatureza::DoParamChange(TObject* /*Sender*/, TnpqParamItem& AParam) {
  if (!SameText(AParam.Name(), "pModelo")) return;
  TnpqPowerParam& params = Report().GetParams();
  const bool resumido = params.EdFindFieldControl("pModelo").GetAsString() == "2";
  params.EdEnabledField("pTipoTotal", resumido);
  params.EdEnabledField("pOrdenar", !resumido);
  params.EdRequiredField("pTipoTotal", resumido);
  params.EdRequiredField("pOrdenar", !resumido);
}

}  // namespace nrw::plugin
