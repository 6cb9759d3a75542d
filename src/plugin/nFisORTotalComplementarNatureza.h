// The report of complementary tax totals by CFOP (nature of operation).
//
// For each selected company and the dialog's period it asks the fiscal data provider for its
// totals, tax rows and documents, loads the complementary entries with one statement of its
// own, and prints either the detailed layout (one line per document, CFOP and rate, with its
// complementary entries) or the summary layout (one line per totals row, with CFOP folding and
// state-group totals), with breaks by movement, operation, establishment and CFOP.
//
// Everything runs on the host's thread inside one Imprimir call; every object the run creates
// is released on every path (Liberar), also when an exception passes to the host.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nrw/host.h"
#include "plugin/documentos_complementares.h"

namespace nrw::plugin {

// Accounting value, tax base and tax value of a running total.
struct TRecTotal {
  double ValorContabil = 0;
  double BaseImposto = 0;
  double ValorImposto = 0;
};

// Alias and name of an establishment.
struct TRecFilial {
  std::string ApelidoEstab;
  std::string NomeEstab;
};

// Field map of the complementary entries, bound by column name.
class TMapComp : public TObject, public TFieldMapTarget {
 public:
  TField* SEQ = nullptr;
  TField* CODIGOOBS = nullptr;
  TField* DESCROBS = nullptr;

  std::vector<std::pair<std::string_view, TField**>> FieldReferences() override {
    return {{"SEQ", &SEQ}, {"CODIGOOBS", &CODIGOOBS}, {"DESCROBS", &DESCROBS}};
  }
};

class TnFisORTotalImpostoNatureza : public TnrwBaseDll {
 public:
  explicit TnFisORTotalImpostoNatureza(TnrwReport& report);
  ~TnFisORTotalImpostoNatureza() override;

  std::string Versao() override;
  void ImprimirInterno() override;
  void DoParamChange(TObject* Sender, TnpqParamItem& AParam) override;

  static const TnrwBaseDllClass Classe;

 private:
  friend class TnFisORTotalImpostoNaturezaTeste;

  // The dialog's choices as the report reads them. The dialog gives integers; a value that is
  // none of those named takes the meaning the report gives every other value.
  //
  // pModelo: 1 the detailed layout; 2 the summary layout; any other value the summary layout
  // without what only 2 turns on (the state detail, the "Natureza" column, the forced break).
  enum class TModelo { Detalhado, Resumido, OutroResumido };
  // pQuebra: 2 the main break by establishment; 1 by CFOP; any other value by CFOP as well, but
  // its break lines print only when several establishments are selected.
  enum class TQuebra { PorNatureza, PorFilial, Outra };
  // pOrdenar: the order of the documents in the detailed layout; 1 by date, 2 by document key,
  // any other value by document number.
  enum class TOrdem { PorNumero, PorData, PorChave };
  // pTipoTotal: 1 folds each CFOP's breakdowns into its base code, 2 adds a totalization row
  // after them; any other value groups nothing.
  enum class TAgrupamento { Nenhum, NaBase, Totalizacao };
  // What the totals lines detail below a CFOP.
  enum class TDetalheOrigem { Nenhum, Estado, Municipio };
  // The movement of an ORIGEM: "A" entries, any other value exits.
  enum class TMovimento { Entradas, Saidas };
  static TMovimento MovimentoDe(std::string_view AOrigem);

  // Run and parameters.
  void Liberar() noexcept;
  void LerParametros();
  void ConfigurarColunas();
  void CriarCabecalho();
  void DoBeforeSection(TObject* Sender, int ASecao);

  // Data acquisition.
  void AbrirComplementar();
  void CriarProvedor();
  void AbrirDadosEmpresa();
  bool ContemTipoMovimento(std::string_view ATexto) const;
  std::string OrdemTotal() const;
  std::string_view OrdemImpostos() const;
  void OrdenarDocumentos();
  void CarregarIndicesCampos();
  void DefinirFaixa(TDataSet& ADataSet, const TVariantArray& AInicio, const TVariantArray& AFim);
  void CancelarFaixa(TDataSet& ADataSet);
  bool LocalizarChave(const std::string& AOrigem, int ACodigoEstab, double AChave);

  // CFOP totals.
  void MontarTotaisCFOP();
  void DobrarNaturezas();
  void CompletarCFOP();
  void OrdenarDesdobramentos();
  std::string GambiFormatarCFOP(const std::string& ACodigo);
  void ConsolidarValorContabil();
  std::vector<double> ParcelasContabeis();
  void ZerarTotal(TRecTotal& ATotal) const;
  void SomarTotal(TRecTotal& ATotal, TDataSet& ADataSet) const;
  bool LinhaDeTotalizacao(const TDataSet& ADataSet) const;
  void SomarTotalQuebra();
  // The amounts of cdsTotal's current row added to ATotal, whatever the row.
  void SomarLinhaTotal(TRecTotal& ATotal) const;
  bool TotalComValor(const TRecTotal& ATotal) const;

  // Break headers.
  int RecuoQuebra(int ANivel) const;
  void ImprimirLinhaEmBranco();
  void ImprimirQuebraMovimento();
  void ImprimirQuebraOperacao();
  std::string DescricaoOperacao(const std::string& ACodigo);
  void ImprimirQuebra();
  std::string ValorQuebra() const;
  std::string DescricaoNatureza(const std::string& ACFOP);
  TRecFilial DadosFilial(const std::string& ACodigoEstab);
  void ImprimirSubQuebra();

  // Totals lines.
  void ImprimirTotal(TDataSet* ADataSet, const TRecTotal& ATotal, const std::string& ADescricao,
                     int ANivel, bool AImprimirValores);
  bool MudouTipo() const;
  void ImprimirTotalSubQuebra();
  void ImprimirTotalQuebra();
  void ImprimirTotalPeriodo();
  void ImprimirTotalOperacao();
  void ImprimirFimMovimento();
  void ImprimirDetalheEstado();

  // Detail and complementary lines.
  void ImprimirDetalhe();
  void AcumularTotal(const TRecTotal& AOrigem, TRecTotal& ADestino) const;
  void ImprimirComplementar();

  // Print drivers.
  void ImprimirModeloDetalhado();
  void ImprimirModeloResumido();
  void ImprimirTotalClassif();
  std::string ChaveClassif() const;

  // Small helpers over the engine and the tables.
  void PosicionarEtiqueta(std::string_view AEtiqueta, int ANivel);
  void ImprimirQuebraTexto(int ANivel, const std::string& ATexto);
  std::string TextoTotal(int AIndice) const;
  TField& CampoTotal(int AIndice) const;

  // State, in declaration order.
  bool FLinhaEmBranco = false;
  std::unique_ptr<TMapComp> FMapComplementar;
  std::unique_ptr<TnCabecalhoRelatorio> FCabecalho;
  TDetalheOrigem FDetalharOrigem = TDetalheOrigem::Nenhum;
  bool FQuebraPorMovimento = false;
  bool FDetalharNoEstado = false;
  bool FDetalharNoMunicipio = false;
  bool FMultiplaSelecaoFilial = false;
  bool FQuebraInicialPorOperacao = false;
  TDataSet* cdsImposto = nullptr;
  TDataSet* cdsDocFiscal = nullptr;
  TnClientDataSetMem* cdsNatureza = nullptr;
  TnClientDataSetMem* cdsFilial = nullptr;
  TnClientDataSetMem* cdsTotal = nullptr;
  TnClientDataSetMem* cdsOperacao = nullptr;
  // The detailed layout's copy of the provider's cdsTotal in its own order; cdsTotal points
  // to it while the company prints.
  std::unique_ptr<TnClientDataSetMem> FTotalOrdenado;
  std::unique_ptr<TnClientDataSet> cdsComplementar;
  TRecTotal FTotalQuebra;
  TRecTotal FTotalClassif;
  TRecTotal FTotalPeriodo;
  TRecTotal FTotalOperacao;
  TRecTotal FTotalNulo;
  int ixFIL_APELIDOESTAB = 0;
  int ixFIL_NOMEESTAB = 0;
  int ixNAT_DESCRCFOP = 0;
  int ixOPE_DESCROPERACAOFIS = 0;
  int ixTOT_ORIGEM = 0;
  int ixTOT_CODIGOESTAB = 0;
  int ixTOT_CODIGOCFOP = 0;
  int ixTOT_CODIGOOPERACAOFIS = 0;
  int ixTOT_VALORCONTABIL = 0;
  int ixTOT_BASEIMPOSTO = 0;
  int ixTOT_VALORIMPOSTO = 0;
  int ixTOT_SIGLAESTADOORIGEM = 0;
  int ixTOT_ALIQIMPOSTO = 0;
  int ixDOC_DATALCTOFIS = 0;
  int ixDOC_NUMERONF = 0;
  int ixDOC_ESPECIENF = 0;
  int ixDOC_SERIENF = 0;
  int ixDOC_CODIGOPESSOA = 0;
  int ixIMP_CHAVELCTOFIS = 0;
  int ixIMP_CODIGOCFOP = 0;
  int ixIMP_VALORCONTABIL = 0;
  int ixIMP_ALIQIMPOSTO = 0;
  int ixIMP_ORIGEM = 0;
  int ixIMP_CODIGOESTAB = 0;
  int ixIMP_CODIGOOPERACAOFIS = 0;
  int ixIMP_TIPOIMPOSTO = 0;
  int ixIMP_BASEIMPOSTO = 0;
  int ixIMP_VALORIMPOSTO = 0;
  int ixIMP_SIGLAESTADOORIGEM = 0;
  // Key lists reused row after row, so that a search builds no list of its own.
  TVariantArray FChaveDocumento;
  TVariantArray FChaveComplementar;
  // The company's documents with complementary entries, and whether the entries' range set
  // last is empty.
  TDocumentosComplementares FDocumentosComplementares;
  bool FComplementarVazio = false;
  int FCodigoEmpresa = 0;
  TModelo FModelo = TModelo::Detalhado;
  TQuebra FQuebra = TQuebra::PorNatureza;
  TOrdem FOrdenar = TOrdem::PorNumero;
  std::string FClassif;
  std::string FDescrQuebra;
  std::string FDescrSubQuebra;
  std::string FDescrTotal;
  std::string FTipo;
  std::string FOldValor;
  // The open operation's code as text; none before the first operation of a movement, which
  // a row without operation (its code empty) opens like any other.
  std::optional<std::string> FOldCodigoOperacaoFis;
  std::string FOldDescricaoOperacaoFis;
  TAgrupamento FImprimeNatureza = TAgrupamento::Nenhum;
  TDateTime FDataInicial;
  TDateTime FDataFinal;
  std::unique_ptr<TnDMPowerParam> FDM;
};

}  // namespace nrw::plugin
