// Test access to what no run through the engine shows directly: the settings the dialog is read
// into, the CFOP folding and display on tables a test shapes itself, and the range and key
// operations on either kind of provider table. Settings read and written as the dialog's
// integers (a value the report does not name reads as 0).
#pragma once

#include "plugin/nFisORTotalComplementarNatureza.h"

namespace nrw::plugin {

class TnFisORTotalImpostoNaturezaTeste {
 public:
  using Report = TnFisORTotalImpostoNatureza;

  explicit TnFisORTotalImpostoNaturezaTeste(Report& r) : r_(r) {}

  // Steps.
  void LerParametros() { r_.LerParametros(); }
  void CriarProvedor() { r_.CriarProvedor(); }
  void AbrirDadosEmpresa() { r_.AbrirDadosEmpresa(); }
  void OrdenarDocumentos() { r_.OrdenarDocumentos(); }
  void CarregarIndicesCampos() { r_.CarregarIndicesCampos(); }
  void MontarTotaisCFOP() { r_.MontarTotaisCFOP(); }
  void CompletarCFOP() { r_.CompletarCFOP(); }
  std::string GambiFormatarCFOP(const std::string& c) { return r_.GambiFormatarCFOP(c); }
  std::string DescricaoNatureza(const std::string& c) { return r_.DescricaoNatureza(c); }
  void SomarTotal(TRecTotal& t, TDataSet& d) { r_.SomarTotal(t, d); }
  bool TotalComValor(const TRecTotal& t) { return r_.TotalComValor(t); }
  void DefinirFaixa(TDataSet& d, const TVariantArray& a, const TVariantArray& b) {
    r_.DefinirFaixa(d, a, b);
  }
  void CancelarFaixa(TDataSet& d) { r_.CancelarFaixa(d); }
  bool LocalizarChave(const std::string& o, int e, double c) { return r_.LocalizarChave(o, e, c); }
  void ImprimirModeloResumido() { r_.ImprimirModeloResumido(); }
  void ImprimirModeloDetalhado() { r_.ImprimirModeloDetalhado(); }

  // Settings, as the dialog's integers.
  int FModelo() const {
    return r_.FModelo == Report::TModelo::Detalhado  ? 1
           : r_.FModelo == Report::TModelo::Resumido ? 2
                                                     : 0;
  }
  int FQuebra() const {
    return r_.FQuebra == Report::TQuebra::PorNatureza ? 1
           : r_.FQuebra == Report::TQuebra::PorFilial ? 2
                                                      : 0;
  }
  int FDetalharOrigem() const { return static_cast<int>(r_.FDetalharOrigem); }
  int FImprimeNatureza() const { return static_cast<int>(r_.FImprimeNatureza); }
  void FImprimeNatureza(int modo) {
    r_.FImprimeNatureza = modo == 1   ? Report::TAgrupamento::NaBase
                          : modo == 2 ? Report::TAgrupamento::Totalizacao
                                      : Report::TAgrupamento::Nenhum;
  }
  bool FQuebraPorMovimento() const { return r_.FQuebraPorMovimento; }
  bool FDetalharNoEstado() const { return r_.FDetalharNoEstado; }
  bool FMultiplaSelecaoFilial() const { return r_.FMultiplaSelecaoFilial; }
  bool FQuebraInicialPorOperacao() const { return r_.FQuebraInicialPorOperacao; }
  int& FCodigoEmpresa() { return r_.FCodigoEmpresa; }

  // The tables the report points into.
  TnClientDataSetMem*& cdsTotal() { return r_.cdsTotal; }
  TnClientDataSetMem*& cdsNatureza() { return r_.cdsNatureza; }
  TnClientDataSetMem*& cdsFilial() { return r_.cdsFilial; }
  TDataSet*& cdsImposto() { return r_.cdsImposto; }
  TDataSet*& cdsDocFiscal() { return r_.cdsDocFiscal; }
  std::unique_ptr<TnClientDataSet>& cdsComplementar() { return r_.cdsComplementar; }
  std::unique_ptr<TMapComp>& FMapComplementar() { return r_.FMapComplementar; }
  std::unique_ptr<TnDMPowerParam>& FDM() { return r_.FDM; }
  int& ixTOT_CODIGOCFOP() { return r_.ixTOT_CODIGOCFOP; }
  int& ixNAT_DESCRCFOP() { return r_.ixNAT_DESCRCFOP; }

 private:
  Report& r_;
};

}  // namespace nrw::plugin
