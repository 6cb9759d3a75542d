// Data acquisition: the provider module and its tables, the complementary entries, the cached
// column positions, the sort orders, and ranges and key searches on either table kind.
#include "plugin/nFisORTotalComplementarNatureza.h"

namespace nrw::plugin {
namespace {

// Entries half of the union. The exits half must list the same columns in the same order, since
// UNION ALL pairs them by position; the aliases ORIGEM and CHAVELCTOFIS give both halves one row
// shape. The inner join drops an entry whose CODIGOOBS has no row in SPEDFIS0460 for the company.
// The text ends inside its WHERE clause so that a filter can be appended.
const std::string kSelectEntradas =
    "select  cast('A' as varchar(1)) ORIGEM, C.CHAVELCTOFISENT CHAVELCTOFIS ,C.CODIGOESTAB ,C.SEQ "
    ",C.CODIGOOPERACAOFIS ,C.BASECALCULOCOMPL ,C.ALIQCOMPL ,C.VALORCOMPL ,C.CODIGOCFOP "
    ",C.ALIQIMPOSTO ,C.CODIGOOBS ,S.DESCROBS from LCTOFISENTCOMPL C join SPEDFIS0460 S on "
    "C.CODIGOEMPRESA = S.CODIGOEMPRESA and C.CODIGOOBS     = S.CODIGOOBS where C.CODIGOEMPRESA = "
    ":pCodigoEmpresa and C.DATALCTOFIS between :pDataInicial and :pDataFinal";

const std::string kSelectSaidas =
    "select  cast('B' as varchar(1)) ORIGEM, C.CHAVELCTOFISSAI CHAVELCTOFIS ,C.CODIGOESTAB ,C.SEQ "
    ",C.CODIGOOPERACAOFIS ,C.BASECALCULOCOMPL ,C.ALIQCOMPL ,C.VALORCOMPL ,C.CODIGOCFOP "
    ",C.ALIQIMPOSTO ,C.CODIGOOBS ,S.DESCROBS from LCTOFISSAICOMPL C join SPEDFIS0460 S on "
    "C.CODIGOEMPRESA = S.CODIGOEMPRESA and C.CODIGOOBS     = S.CODIGOOBS where C.CODIGOEMPRESA = "
    ":pCodigoEmpresa and C.DATALCTOFIS between :pDataInicial and :pDataFinal";

const std::string kUnionAll = "  UNION ALL  ";

// The first three columns are those of kIndiceDocumentos, so the entries of one document lie
// together, ordered by operation and then by rate.
constexpr std::string_view kIndiceComplementar =
    "ORIGEM;CODIGOESTAB;CHAVELCTOFIS;CODIGOOPERACAOFIS;ALIQCOMPL";
// LocalizarChave fills its key values in exactly this order; a change here must be made there too.
constexpr std::string_view kIndiceDocumentos = "ORIGEM;CODIGOESTAB;CHAVELCTOFIS";

}  // namespace

// Every order opens with ORIGEM, CODIGOCFOP and CodigoOperacaoFis. ConsolidarValorContabil depends
// on that prefix: it closes a group as soon as one of the three changes, so another prefix would
// split a group and share out the accounting value over its pieces.
std::string_view TnFisORTotalImpostoNatureza::OrdemImpostos() const {
  switch (FOrdenar) {
    case TOrdem::PorData:
      return "ORIGEM;CODIGOCFOP;CodigoOperacaoFis;DATALCTOFIS;CHAVELCTOFIS;ALIQIMPOSTO";
    case TOrdem::PorChave:
      return "ORIGEM;CODIGOCFOP;CodigoOperacaoFis;CHAVELCTOFIS;ALIQIMPOSTO";
    case TOrdem::PorNumero:
      break;
  }
  return "ORIGEM;CODIGOCFOP;CodigoOperacaoFis;NUMERONF";
}

namespace {

int Posicao(const TDataSet& tabela, std::string_view coluna) {
  return tabela.FieldByName(coluna).Index();
}

// A cached column position: the field's name and the member that keeps its index.
template <class TDono>
struct TPosicaoCampo {
  std::string_view Campo;
  int TDono::*Indice;
};

// Writes each index through a member pointer, so one loop serves every table; the array is taken
// by reference to let the compiler deduce N.
template <class TDono, size_t N>
void CarregarPosicoes(TDono& dono, const TDataSet& tabela,
                      const TPosicaoCampo<TDono> (&campos)[N]) {
  for (const TPosicaoCampo<TDono>& campo : campos) {
    dono.*campo.Indice = Posicao(tabela, campo.Campo);
  }
}

// The provider hands out its tax rows and documents only after computing; a module that did not
// is a host fault worth a clear message rather than a crash.
TDataSet& Exigir(TDataSet* tabela, std::string_view nome) {
  if (tabela == nullptr) {
    throw EDatabaseError("O provedor de dados não forneceu a tabela " + std::string(nome) + ".");
  }
  return *tabela;
}

}  // namespace

void TnFisORTotalImpostoNatureza::AbrirComplementar() {
  // The values follow the order in which the statement names its parameters: company, first date,
  // last date.
  const TVariantArray parametros{FCodigoEmpresa, FDataInicial, FDataFinal};
  const std::string estabelecimentos = Trim(RepParam("pCodigoEstab"));
  std::string sql;
  if (estabelecimentos.empty()) {
    sql = kSelectEntradas + kUnionAll + kSelectSaidas;
  } else {
    // A WHERE clause restricts only its own half of the union, so the filter is appended to both;
    // added once at the end, it would leave the entries of every establishment in the result.
    const std::string filtro = FilterInterval("C.CODIGOESTAB", estabelecimentos, 1, true, 3);
    sql = kSelectEntradas + filtro + kUnionAll + kSelectSaidas + filtro;
  }

  // The dataset and its field map are created together for the first company; later companies only
  // run the statement again with new values, so the map stays bound to the same dataset.
  if (!cdsComplementar) {
    cdsComplementar = CheckedCast<TnClientDataSet>(
        ExecutarSQL(sql, parametros, true, true, -1, "", nullptr, true), "TnClientDataSet");
    FMapComplementar = std::make_unique<TMapComp>();
    FieldMapper().MapearFields(*cdsComplementar, *FMapComplementar);
  } else {
    // The dataset keeps the first company's statement, filter included.
    RefreshSQL(*cdsComplementar, parametros, true);
  }
  cdsComplementar->SetIndexFieldNames(kIndiceComplementar);
  FDocumentosComplementares.Carregar(*cdsComplementar);
  // No range has been set on the rows just loaded, so a true left by the previous company must not
  // survive.
  FComplementarVazio = false;
  cdsComplementar->First();
}

// Sets the parameters that do not depend on the company; AbrirDadosEmpresa adds company and
// establishments before each Processar.
void TnFisORTotalImpostoNatureza::CriarProvedor() {
  FDM = CheckedCast<TnDMPowerParam>(CriarDMNovo("TnFisDPListarLctoFisTotal"), "TnDMPowerParam");
  FDM->Param("pDataInicial").SetAsDate(FDataInicial);
  FDM->Param("pDataFinal").SetAsDate(FDataFinal);
  // CarregarIndicesCampos looks for the state and rate columns of cdsTotal under this same
  // condition, so the two tests must change together.
  FDM->Param("pTipoTotal")
      .SetAsString(FModelo == TModelo::Resumido && FDetalharNoEstado ? "9" : "4");
  FDM->Param("pListarDadosPessoa").SetAsInteger(1);
  FDM->Param("pListarComplementar").SetAsString("1");
  // The test is for contained text, so a pTipoMovimento of "1,2" turns on both movements, while
  // "2" turns on exits alone.
  FDM->Param("pSaida").SetAsInteger(ContemTipoMovimento("2") ? 1 : 0);
  FDM->Param("pEntrada").SetAsInteger(ContemTipoMovimento("1") ? 1 : 0);
  FDM->Param("pCodigoCFOP").SetValue(RepParam("pCodigoCFOP"));
  FDM->Param("pCampoAdicional").SetAsString("1");
}

void TnFisORTotalImpostoNatureza::AbrirDadosEmpresa() {
  FDM->Param("pCodigoEmpresa").SetAsString(IntToStr(FCodigoEmpresa));
  FDM->Param("pCodigoEstab").SetValue(RepParam("pCodigoEstab"));
  FDM->Processar();

  // The pointer must be fetched again for each company, because OrdenarDesdobramentos may have
  // left it on the ordered copy of the previous one.
  cdsTotal = &CDSM(FDM->FindComponent("cdsTotal"));
  cdsTotal->SetIndexFieldNames(OrdemTotal());
  cdsFilial = &CDSM(FDM->FindComponent("cdsFilial"));
  cdsFilial->SetIndexFieldNames("CODIGOESTAB");
  cdsNatureza = &CDSM(FDM->FindComponent("cdsCFOP"));
  cdsNatureza->SetIndexFieldNames("CODIGOCFOP");
  if (FQuebraInicialPorOperacao) {
    cdsOperacao = &CDSM(FDM->FindComponent("cdsOperacaoFis"));
    cdsOperacao->SetIndexFieldNames("CODIGOOPERACAOFIS");
  }
  cdsImposto = FDM->Imposto();
  cdsDocFiscal = FDM->DocFiscal();
  AbrirComplementar();
}

bool TnFisORTotalImpostoNatureza::ContemTipoMovimento(std::string_view ATexto) const {
  return ContainsText(RepParam("pTipoMovimento"), ATexto);
}

// With the operation break and the main break by establishment the result is
// "Origem;CodigoOperacaoFis;CodigoEstab;CodigoCFOP". OrdenarDesdobramentos searches this text for
// "CodigoCFOP" in that exact spelling and swaps in its own column; without a match its replace
// would throw.
std::string TnFisORTotalImpostoNatureza::OrdemTotal() const {
  std::string ordem = "Origem;";
  if (FQuebraInicialPorOperacao) ordem += "CodigoOperacaoFis;";
  ordem += FQuebra == TQuebra::PorFilial ? "CodigoEstab;CodigoCFOP" : "CodigoCFOP;CodigoEstab";
  return ordem;
}

void TnFisORTotalImpostoNatureza::OrdenarDocumentos() {
  // A null tax table is passed over here and reported by CarregarIndicesCampos, which requires it.
  if (cdsImposto != nullptr) FDM->AtualizarIndice(*cdsImposto, OrdemImpostos());
  FDM->AtualizarIndice(Exigir(cdsDocFiscal, "de documentos fiscais"), kIndiceDocumentos);
}

// Needs the table pointers set by AbrirDadosEmpresa. The positions of cdsTotal also hold for the
// copy made by OrdenarDesdobramentos, which keeps the column order and adds its extra column at
// the end.
void TnFisORTotalImpostoNatureza::CarregarIndicesCampos() {
  using T = TnFisORTotalImpostoNatureza;
  using TCampo = TPosicaoCampo<T>;
  static constexpr TCampo kFilial[] = {
      {"APELIDOESTAB", &T::ixFIL_APELIDOESTAB},
      {"NOMEESTAB", &T::ixFIL_NOMEESTAB},
  };
  static constexpr TCampo kNatureza[] = {{"DESCRCFOP", &T::ixNAT_DESCRCFOP}};
  static constexpr TCampo kTotal[] = {
      {"ORIGEM", &T::ixTOT_ORIGEM},
      {"CODIGOESTAB", &T::ixTOT_CODIGOESTAB},
      {"CODIGOCFOP", &T::ixTOT_CODIGOCFOP},
      {"VALORCONTABIL", &T::ixTOT_VALORCONTABIL},
      {"BASEIMPOSTO", &T::ixTOT_BASEIMPOSTO},
      {"VALORIMPOSTO", &T::ixTOT_VALORIMPOSTO},
      {"CODIGOOPERACAOFIS", &T::ixTOT_CODIGOOPERACAOFIS},
  };
  static constexpr TCampo kOperacao[] = {{"DESCROPERACAOFIS", &T::ixOPE_DESCROPERACAOFIS}};
  static constexpr TCampo kTotalNoEstado[] = {
      {"SIGLAESTADOORIGEM", &T::ixTOT_SIGLAESTADOORIGEM},
      {"ALIQIMPOSTO", &T::ixTOT_ALIQIMPOSTO},
  };
  static constexpr TCampo kDocumentos[] = {
      {"DATALCTOFIS", &T::ixDOC_DATALCTOFIS},   {"NUMERONF", &T::ixDOC_NUMERONF},
      {"ESPECIENF", &T::ixDOC_ESPECIENF},       {"SERIENF", &T::ixDOC_SERIENF},
      {"CODIGOPESSOA", &T::ixDOC_CODIGOPESSOA},
  };
  static constexpr TCampo kImpostos[] = {
      {"CHAVELCTOFIS", &T::ixIMP_CHAVELCTOFIS},
      {"CODIGOCFOP", &T::ixIMP_CODIGOCFOP},
      {"ALIQIMPOSTO", &T::ixIMP_ALIQIMPOSTO},
      {"VALORCONTABIL", &T::ixIMP_VALORCONTABIL},
      {"ORIGEM", &T::ixIMP_ORIGEM},
      {"CodigoEstab", &T::ixIMP_CODIGOESTAB},
      {"CodigoOperacaoFis", &T::ixIMP_CODIGOOPERACAOFIS},
      {"TipoImposto", &T::ixIMP_TIPOIMPOSTO},
      {"BaseImposto", &T::ixIMP_BASEIMPOSTO},
      {"ValorImposto", &T::ixIMP_VALORIMPOSTO},
  };
  static constexpr TCampo kImpostosNoEstado[] = {
      {"SiglaEstadoOrigem", &T::ixIMP_SIGLAESTADOORIGEM}};

  CarregarPosicoes(*this, *cdsFilial, kFilial);
  CarregarPosicoes(*this, *cdsNatureza, kNatureza);
  CarregarPosicoes(*this, *cdsTotal, kTotal);
  if (FQuebraInicialPorOperacao) CarregarPosicoes(*this, *cdsOperacao, kOperacao);
  if (FModelo == TModelo::Resumido && FDetalharNoEstado) {
    CarregarPosicoes(*this, *cdsTotal, kTotalNoEstado);
  }
  CarregarPosicoes(*this, Exigir(cdsDocFiscal, "de documentos fiscais"), kDocumentos);
  TDataSet& impostos = Exigir(cdsImposto, "de impostos");
  CarregarPosicoes(*this, impostos, kImpostos);
  // ConsolidarValorContabil reads the state of the tax lines under this flag alone, whatever the
  // layout, so the model is not tested here.
  if (FDetalharNoEstado) CarregarPosicoes(*this, impostos, kImpostosNoEstado);
}

// Suits only tables whose kind follows UsaFireDAC, such as the tax rows; cdsTotal and the other
// tables fetched by name are memory datasets in either case.
void TnFisORTotalImpostoNatureza::DefinirFaixa(TDataSet& ADataSet, const TVariantArray& AInicio,
                                               const TVariantArray& AFim) {
  if (FDM->UsaFireDAC()) {
    FDTSQLite(&ADataSet).SetRange(AInicio, AFim, false, false);
  } else {
    CDSM(&ADataSet).SetRange(AInicio, AFim);
  }
}

void TnFisORTotalImpostoNatureza::CancelarFaixa(TDataSet& ADataSet) {
  if (FDM->UsaFireDAC()) {
    FDTSQLite(&ADataSet).CancelRange();
  } else {
    CDSM(&ADataSet).CancelRange();
  }
}

// Relies on the index set by OrdenarDocumentos, and on success leaves cdsDocFiscal on the document
// found. The key travels as a double, which holds whole numbers exactly up to 2^53.
bool TnFisORTotalImpostoNatureza::LocalizarChave(const std::string& AOrigem, int ACodigoEstab,
                                                 double AChave) {
  FChaveDocumento.resize(3);
  FChaveDocumento[0] = AOrigem;
  FChaveDocumento[1] = ACodigoEstab;
  FChaveDocumento[2] = AChave;
  if (FDM->UsaFireDAC()) return FDTSQLite(cdsDocFiscal).FindKey(FChaveDocumento);
  return CDSM(cdsDocFiscal).FindKey(FChaveDocumento);
}

}  // namespace nrw::plugin
