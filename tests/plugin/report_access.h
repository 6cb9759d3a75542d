// Test access to the report object's private state and steps.
#pragma once

#include "plugin/nFisORTotalComplementarNatureza.h"

namespace nrw::plugin {

class TnFisORTotalImpostoNaturezaTeste {
 public:
  explicit TnFisORTotalImpostoNaturezaTeste(TnFisORTotalImpostoNatureza& r) : r_(r) {}

  // Steps.
  void LerParametros() { r_.LerParametros(); }
  void ConfigurarColunas() { r_.ConfigurarColunas(); }
  void CriarCabecalho() { r_.CriarCabecalho(); }
  void CriarProvedor() { r_.CriarProvedor(); }
  void AbrirDadosEmpresa() { r_.AbrirDadosEmpresa(); }
  void OrdenarDocumentos() { r_.OrdenarDocumentos(); }
  void CarregarIndicesCampos() { r_.CarregarIndicesCampos(); }
  void MontarTotaisCFOP() { r_.MontarTotaisCFOP(); }
  void CompletarCFOP() { r_.CompletarCFOP(); }
  std::string GambiFormatarCFOP(const std::string& c) { return r_.GambiFormatarCFOP(c); }
  void SomarTotal(TRecTotal& t, TDataSet& d) { r_.SomarTotal(t, d); }
  bool TotalComValor(const TRecTotal& t) { return r_.TotalComValor(t); }
  int RecuoQuebra(int n) { return r_.RecuoQuebra(n); }
  void ImprimirLinhaEmBranco() { r_.ImprimirLinhaEmBranco(); }
  bool ContemTipoMovimento(std::string_view t) { return r_.ContemTipoMovimento(t); }
  std::string OrdemTotal() { return r_.OrdemTotal(); }
  void DefinirFaixa(TDataSet& d, const TVariantArray& a, const TVariantArray& b) {
    r_.DefinirFaixa(d, a, b);
  }
  void CancelarFaixa(TDataSet& d) { r_.CancelarFaixa(d); }
  bool LocalizarChave(const std::string& o, int e, double c) { return r_.LocalizarChave(o, e, c); }
  std::string DescricaoNatureza(const std::string& c) { return r_.DescricaoNatureza(c); }
  void Liberar() { r_.Liberar(); }
  void ImprimirModeloResumido() { r_.ImprimirModeloResumido(); }
  void ImprimirModeloDetalhado() { r_.ImprimirModeloDetalhado(); }

  // State.
  int& FModelo() { return r_.FModelo; }
  int& FQuebra() { return r_.FQuebra; }
  int& FOrdenar() { return r_.FOrdenar; }
  int& FImprimeNatureza() { return r_.FImprimeNatureza; }
  int& FDetalharOrigem() { return r_.FDetalharOrigem; }
  int& FCodigoEmpresa() { return r_.FCodigoEmpresa; }
  bool& FQuebraPorMovimento() { return r_.FQuebraPorMovimento; }
  bool& FDetalharNoEstado() { return r_.FDetalharNoEstado; }
  bool& FDetalharNoMunicipio() { return r_.FDetalharNoMunicipio; }
  bool& FMultiplaSelecaoFilial() { return r_.FMultiplaSelecaoFilial; }
  bool& FQuebraInicialPorOperacao() { return r_.FQuebraInicialPorOperacao; }
  bool& FLinhaEmBranco() { return r_.FLinhaEmBranco; }
  TDateTime& FDataInicial() { return r_.FDataInicial; }
  TDateTime& FDataFinal() { return r_.FDataFinal; }
  TnClientDataSetMem*& cdsTotal() { return r_.cdsTotal; }
  TnClientDataSetMem*& cdsNatureza() { return r_.cdsNatureza; }
  TnClientDataSetMem*& cdsFilial() { return r_.cdsFilial; }
  TDataSet*& cdsImposto() { return r_.cdsImposto; }
  TDataSet*& cdsDocFiscal() { return r_.cdsDocFiscal; }
  std::unique_ptr<TnClientDataSet>& cdsComplementar() { return r_.cdsComplementar; }
  std::unique_ptr<TMapComp>& FMapComplementar() { return r_.FMapComplementar; }
  std::unique_ptr<TnDMPowerParam>& FDM() { return r_.FDM; }
  std::unique_ptr<TnCabecalhoRelatorio>& FCabecalho() { return r_.FCabecalho; }
  int& ixTOT_ORIGEM() { return r_.ixTOT_ORIGEM; }
  int& ixTOT_CODIGOCFOP() { return r_.ixTOT_CODIGOCFOP; }
  int& ixTOT_CODIGOOPERACAOFIS() { return r_.ixTOT_CODIGOOPERACAOFIS; }
  int& ixTOT_VALORCONTABIL() { return r_.ixTOT_VALORCONTABIL; }
  int& ixTOT_BASEIMPOSTO() { return r_.ixTOT_BASEIMPOSTO; }
  int& ixTOT_VALORIMPOSTO() { return r_.ixTOT_VALORIMPOSTO; }
  int& ixTOT_CODIGOESTAB() { return r_.ixTOT_CODIGOESTAB; }
  int& ixNAT_DESCRCFOP() { return r_.ixNAT_DESCRCFOP; }
  int& ixIMP_CHAVELCTOFIS() { return r_.ixIMP_CHAVELCTOFIS; }

 private:
  TnFisORTotalImpostoNatureza& r_;
};

}  // namespace nrw::plugin
