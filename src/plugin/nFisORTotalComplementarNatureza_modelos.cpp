// The two print drivers and the state-group totals of the summary layout.
#include "plugin/layout_objects.h"
#include "plugin/nFisORTotalComplementarNatureza.h"
#include "plugin/texto.h"

namespace nrw::plugin {

void TnFisORTotalImpostoNatureza::ImprimirModeloDetalhado() {
  if (cdsTotal->IsEmpty()) return;
  OrdenarDesdobramentos();
  CarregarIndicesCampos();
  ConsolidarValorContabil();
  cdsTotal->First();
  ImprimirQuebraMovimento();
  while (!cdsTotal->Eof()) {
    ImprimirQuebraOperacao();
    ImprimirQuebra();
    ImprimirSubQuebra();
    ImprimirDetalhe();
    ImprimirTotalSubQuebra();
    cdsTotal->Next();
    ImprimirTotalQuebra();
    ImprimirTotalOperacao();
    ImprimirFimMovimento();
    ImprimirLinhaEmBranco();
  }
}

void TnFisORTotalImpostoNatureza::ImprimirModeloResumido() {
  if (cdsTotal->IsEmpty()) return;
  CarregarIndicesCampos();
  ConsolidarValorContabil();
  MontarTotaisCFOP();
  CompletarCFOP();
  cdsTotal->First();
  ImprimirQuebraMovimento();
  while (!cdsTotal->Eof()) {
    ImprimirQuebraOperacao();
    ImprimirQuebra();
    ImprimirTotal(cdsTotal, FTotalNulo, FDescrSubQuebra, 2, !FDetalharNoEstado);
    if (!FDetalharNoEstado) {
      SomarTotalQuebra();
      SomarTotal(FTotalClassif, *cdsTotal);
      SomarTotal(FTotalPeriodo, *cdsTotal);
      SomarTotal(FTotalOperacao, *cdsTotal);
      ImprimirTotalClassif();
      cdsTotal->Next();
      ImprimirTotalClassif();
    } else {
      ImprimirDetalheEstado();
    }
    ImprimirTotalQuebra();
    ImprimirTotalOperacao();
    ImprimirFimMovimento();
  }
}

// The state group of a row: its movement and first CFOP digit, within its operation (with the
// operation break) and its establishment (with the main break by establishment), so that a
// group's total never covers lines printed under another operation or establishment. The
// second character stays the CFOP digit that names the group.
std::string TnFisORTotalImpostoNatureza::ChaveClassif() const {
  std::string chave = TextoTotal(ixTOT_ORIGEM) + Copiar(TextoTotal(ixTOT_CODIGOCFOP), 1, 1);
  if (FQuebraInicialPorOperacao) chave += "|" + TextoTotal(ixTOT_CODIGOOPERACAOFIS);
  if (FQuebra == TQuebra::PorFilial) chave += "|" + TextoTotal(ixTOT_CODIGOESTAB);
  return chave;
}

void TnFisORTotalImpostoNatureza::ImprimirTotalClassif() {
  const std::string chave = ChaveClassif();
  if (!cdsTotal->Eof() && chave == FClassif) return;

  std::string legenda;
  switch (FClassif.size() >= 2 ? FClassif[1] : '\0') {
    case '1':
    case '5':
      legenda = "*** Totais no Estado";
      break;
    case '2':
    case '6':
      legenda = "*** Totais Outros Estados";
      break;
    case '3':
    case '7':
      legenda = "*** Totais no Exterior";
      break;
    default:
      break;
  }
  FClassif = cdsTotal->Eof() ? "" : chave;
  if (legenda.empty()) return;
  ImprimirLinhaEmBranco();
  if (TotalComValor(FTotalClassif)) {
    ImprimirTotal(nullptr, FTotalClassif, legenda, 1, true);
    ImprimirLinhaEmBranco();
  }
  ZerarTotal(FTotalClassif);
}

}  // namespace nrw::plugin
