// Totals lines: the lines that close the groups the break headers open, the period total with
// the page end of a movement, and the state and rate lines of the summary layout.
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "plugin/layout_objects.h"
#include "plugin/nFisORTotalComplementarNatureza.h"
#include "plugin/texto.h"

namespace nrw::plugin {

void TnFisORTotalImpostoNatureza::ImprimirTotal(TDataSet* ADataSet, const TRecTotal& ATotal,
                                                const std::string& ADescricao, int ANivel,
                                                bool AImprimirValores) {
  TRecTotal valores = ATotal;
  if (ADataSet != nullptr) {
    valores.ValorContabil = ADataSet->Fields(ixTOT_VALORCONTABIL).AsFloat();
    valores.BaseImposto = ADataSet->Fields(ixTOT_BASEIMPOSTO).AsFloat();
    valores.ValorImposto = ADataSet->Fields(ixTOT_VALORIMPOSTO).AsFloat();
  }
  PosicionarEtiqueta(layout::etiTotal, ANivel);
  RepParam(layout::RTotal, ADescricao);
  RepParam(layout::RValorContabil, AImprimirValores ? FormatarValor(valores.ValorContabil) : "");
  RepParam(layout::RBaseImposto, AImprimirValores ? FormatarValor(valores.BaseImposto) : "");
  RepParam(layout::RValorImposto, AImprimirValores ? FormatarValor(valores.ValorImposto) : "");
  Report().RepPrintSection(layout::SecaoTotal);
}

// The end of the data counts as a change of movement.
bool TnFisORTotalImpostoNatureza::MudouTipo() const {
  return cdsTotal->Eof() || TextoTotal(ixTOT_ORIGEM) != FTipo;
}

void TnFisORTotalImpostoNatureza::ImprimirTotalSubQuebra() {
  if (FMultiplaSelecaoFilial || FQuebra == TQuebra::PorFilial) {
    ImprimirTotal(cdsTotal, FTotalNulo, "Total " + FDescrSubQuebra, 2, true);
  }
}

void TnFisORTotalImpostoNatureza::ImprimirTotalQuebra() {
  const bool terminou =
      ValorQuebra() != FOldValor || MudouTipo() ||
      (FQuebraInicialPorOperacao && TextoTotal(ixTOT_CODIGOOPERACAOFIS) != FOldCodigoOperacaoFis);
  if (terminou && (FMultiplaSelecaoFilial || FQuebra == TQuebra::PorNatureza)) {
    ImprimirTotal(nullptr, FTotalQuebra, FDescrTotal, 1, true);
    if (FDetalharOrigem == TDetalheOrigem::Nenhum) ImprimirLinhaEmBranco();
  } else if (FModelo == TModelo::Detalhado) {
    ImprimirLinhaEmBranco();
  }
}

void TnFisORTotalImpostoNatureza::ImprimirTotalPeriodo() {
  std::string legenda = "Total";
  if (!FQuebraPorMovimento)
    legenda += MovimentoDe(FTipo) == TMovimento::Entradas ? " de Entradas" : " de Saídas";
  legenda += " do Período de " + DateToStr(FDataInicial) + " a " + DateToStr(FDataFinal);
  ImprimirTotal(nullptr, FTotalPeriodo, legenda, 0, true);
}

void TnFisORTotalImpostoNatureza::ImprimirTotalOperacao() {
  if (!FQuebraInicialPorOperacao) return;
  if (TextoTotal(ixTOT_CODIGOOPERACAOFIS) == FOldCodigoOperacaoFis && !MudouTipo()) return;
  ImprimirTotal(nullptr, FTotalOperacao, "Total " + FOldDescricaoOperacaoFis, 0, true);
  ImprimirLinhaEmBranco();
}

void TnFisORTotalImpostoNatureza::ImprimirFimMovimento() {
  if (!MudouTipo()) return;
  if (FModelo == TModelo::Resumido && !FQuebraInicialPorOperacao && !FMultiplaSelecaoFilial &&
      FDetalharOrigem == TDetalheOrigem::Nenhum) {
    ImprimirLinhaEmBranco();
  }
  ImprimirTotalPeriodo();
  if (cdsTotal->Eof() || FQuebraPorMovimento) {
    RepEndOfPage(true);
  } else {
    ImprimirLinhaEmBranco();
  }
  ImprimirQuebraMovimento();
  // A new movement reopens its main break and its operations: the operation total printed at
  // the end of the old movement must not run on into the new one.
  FOldValor.clear();
  FOldCodigoOperacaoFis.reset();
}

namespace {

// A state line's key: the other party's state and the rate, in that order, a NaN rate last.
struct TEstadoAliquota {
  std::string Estado;
  double Aliquota = 0;

  bool operator<(const TEstadoAliquota& outro) const {
    if (Estado != outro.Estado) return Estado < outro.Estado;
    if (std::isnan(outro.Aliquota)) return !std::isnan(Aliquota);
    return !std::isnan(Aliquota) && Aliquota < outro.Aliquota;
  }
};

}  // namespace

// The state and rate lines of one CFOP within one movement and establishment (and operation,
// with the operation break), and their "*** Total" line; leaves cdsTotal on the first row
// after them. Without the operation break the rows of several operations make one block, so
// each state and rate prints once with its amounts summed over the operations.
void TnFisORTotalImpostoNatureza::ImprimirDetalheEstado() {
  const auto bloco = [this] {
    return std::make_tuple(
        TextoTotal(ixTOT_ORIGEM),
        FQuebraInicialPorOperacao ? TextoTotal(ixTOT_CODIGOOPERACAOFIS) : std::string(),
        TextoTotal(ixTOT_CODIGOESTAB), TextoTotal(ixTOT_CODIGOCFOP));
  };
  std::map<TEstadoAliquota, TRecTotal> linhas;
  const auto blocoAtual = bloco();
  do {
    TRecTotal& linha =
        linhas[{TextoTotal(ixTOT_SIGLAESTADOORIGEM), CampoTotal(ixTOT_ALIQIMPOSTO).AsFloat()}];
    SomarLinhaTotal(linha);
    SomarTotalQuebra();
    SomarTotal(FTotalPeriodo, *cdsTotal);
    SomarTotal(FTotalOperacao, *cdsTotal);
    cdsTotal->Next();
  } while (!cdsTotal->Eof() && bloco() == blocoAtual);

  TRecTotal totalEstado;
  for (const auto& [chave, linha] : linhas) {
    const std::string legenda =
        chave.Estado + " (" + FormatFloat(layout::FormatoAliquotaEstado, chave.Aliquota) + "%)";
    ImprimirTotal(nullptr, linha, legenda, 3, true);
    AcumularTotal(linha, totalEstado);
  }

  // Printed where the last state line's label stands.
  RepParam(layout::RTotal, "*** Total");
  RepParam(layout::RValorContabil, FormatarValor(totalEstado.ValorContabil));
  RepParam(layout::RBaseImposto, FormatarValor(totalEstado.BaseImposto));
  RepParam(layout::RValorImposto, FormatarValor(totalEstado.ValorImposto));
  Report().RepPrintSection(layout::SecaoTotal);
  ZerarTotal(totalEstado);
  ImprimirLinhaEmBranco();
}

}  // namespace nrw::plugin
