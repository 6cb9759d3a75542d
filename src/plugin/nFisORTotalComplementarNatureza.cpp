// The run: parameters, column captions, header, section handler, dialog handler, clean-up.
#include "plugin/nFisORTotalComplementarNatureza.h"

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

std::string TnFisORTotalImpostoNatureza::Versao() {
  return "[versao: 1.1.22.0]";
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
    FOldCodigoOperacaoFis.clear();
    FCodigoEmpresa = empresas.Fields(ixCodigoEmpresa).AsInteger();
    FCabecalho->Executar(FCodigoEmpresa);
    AbrirDadosEmpresa();
    OrdenarDocumentos();
    if (FModelo == 1) {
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

void TnFisORTotalImpostoNatureza::LerParametros() {
  FDataInicial = StrToDateDef(RepParam("pDataInicial"), TDateTime(0));
  FDataFinal = StrToDateDef(RepParam("pDataFinal"), TDateTime(0));
  if (FDataInicial > FDataFinal) throw Exception("Data inicial deve ser inferior a data final.");

  FModelo = StrToIntDef(RepParam("pModelo"), 1);
  FQuebra = StrToIntDef(RepParam("pQuebra"), 1);
  FOrdenar = StrToIntDef(RepParam("pOrdenar"), 0);
  FQuebraInicialPorOperacao = StrToIntDef(RepParam("pQuebraInicialPorOperacao"), 0) == 1;
  FQuebraPorMovimento = StrToIntDef(RepParam("pQuebraPorMovimento"), 0) == 1;
  FDetalharNoEstado = FModelo == 2 && StrToIntDef(RepParam("pDetalharNoEstado"), 0) == 1;
  FDetalharNoMunicipio = StrToIntDef(RepParam("pDetalharNoMunicipio"), 0) == 1;
  FDetalharOrigem = FDetalharNoEstado ? 1 : (FDetalharNoMunicipio ? 2 : 0);

  // A single establishment code converts to a non-zero integer; a list, an interval or nothing
  // does not.
  FMultiplaSelecaoFilial = StrToIntDef(RepParam("pCodigoEstab"), 0) == 0;
  if (!FMultiplaSelecaoFilial && FModelo == 2) {
    FQuebra = 2;
  } else if (!FMultiplaSelecaoFilial && FModelo == 1) {
    FQuebra = 1;
  }
  FImprimeNatureza = StrToIntDef(RepParam("pTipoTotal"), 0);
}

void TnFisORTotalImpostoNatureza::ConfigurarColunas() {
  TnrwLabel& nrLcto = Report().LabelByName(layout::etiNrLcto);
  if (FModelo == 2 && FQuebra == 2) {
    nrLcto.SetLeft(RecuoQuebra(2));
    nrLcto.SetWidth(60);
    nrLcto.SetLayout(0);
    Report().SetObjCaption(layout::etiNrLcto, "Natureza");
    nrLcto.SetShown(true);
  } else if (FModelo == 1) {
    nrLcto.SetLeft(RecuoQuebra(0));
    nrLcto.SetWidth(42);
    nrLcto.SetLayout(1);
    Report().SetObjCaption(layout::etiNrLcto, "Nr Lcto");
    nrLcto.SetShown(true);
  } else {
    nrLcto.SetShown(false);
  }
  for (const std::string_view coluna : layout::etiColunasDetalhe) {
    Report().LabelByName(coluna).SetShown(FModelo == 1);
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
