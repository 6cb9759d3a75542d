// Break headers: movement, operation, main break and sub-break lines, the blank separator and
// the look-ups that turn codes into captions.
#include "plugin/layout_objects.h"
#include "plugin/localizar.h"
#include "plugin/nFisORTotalComplementarNatureza.h"
#include "plugin/texto.h"

namespace nrw::plugin {

// Writes the header lines of the groups and keeps the state that the totals lines later close them
// with. The operation and main-break headers compare the current cdsTotal row with the value kept
// from the last header; on a change they keep the new value and zero the group's total. They must
// therefore run before the row's amounts are added and before cdsTotal moves on, the operation
// first. ImprimirQuebra also composes FDescrTotal and FDescrSubQuebra, which the totals lines
// print.
TField& TnFisORTotalImpostoNatureza::CampoTotal(int AIndice) const {
  return cdsTotal->Fields(AIndice);
}

std::string TnFisORTotalImpostoNatureza::TextoTotal(int AIndice) const {
  return cdsTotal->Fields(AIndice).AsString();
}

void TnFisORTotalImpostoNatureza::PosicionarEtiqueta(std::string_view AEtiqueta, int ANivel) {
  Report().LabelByName(AEtiqueta).SetLeft(RecuoQuebra(ANivel));
}

void TnFisORTotalImpostoNatureza::ImprimirQuebraTexto(int ANivel, const std::string& ATexto) {
  PosicionarEtiqueta(layout::etiQuebra, ANivel);
  RepParam(layout::RQuebra, ATexto);
  Report().RepPrintSection(layout::SecaoQuebra);
}

// 30 points, plus 18 per level that the break options in force actually print.
int TnFisORTotalImpostoNatureza::RecuoQuebra(int ANivel) const {
  // Level 0 returns early because the subtraction below would put it left of the margin. With both
  // options on, level 2 gives 30 + 18 * 2 = 66; with both off it drops to level 0 and gives 30.
  if (ANivel == 0) return 30;
  int nivel = ANivel;
  if (!FQuebraInicialPorOperacao) --nivel;
  if (!FMultiplaSelecaoFilial && ANivel > 1) --nivel;
  return 30 + 18 * nivel;
}

// At most one blank separator between two lines, and never one that would open a page.
void TnFisORTotalImpostoNatureza::ImprimirLinhaEmBranco() {
  if (FLinhaEmBranco) return;
  PosicionarEtiqueta(layout::etiQuebra, 0);
  RepParam(layout::RQuebra, "");
  if (Report().CanPrintSection(layout::SecaoQuebra)) Report().RepPrintSection(layout::SecaoQuebra);
  // Set even when the section did not fit, so a separator skipped at the page end is not retried
  // by the next call.
  FLinhaEmBranco = true;
}

void TnFisORTotalImpostoNatureza::ImprimirQuebraMovimento() {
  ZerarTotal(FTotalPeriodo);
  FTipo = TextoTotal(ixTOT_ORIGEM);
  // ImprimirFimMovimento also calls this after the last row. The Eof test then keeps a heading
  // from following the closing total, and only the parameter and caption are set.
  if (!FQuebraPorMovimento && !cdsTotal->Eof()) {
    RepParam(layout::RTipo, "");
    Report().SetObjCaption(layout::etiPessoa, "Pessoa");
    ImprimirQuebraTexto(0, MovimentoDe(FTipo) == TMovimento::Entradas ? "- Entradas" : "- Saídas");
    ImprimirLinhaEmBranco();
  } else if (MovimentoDe(FTipo) == TMovimento::Entradas) {
    RepParam(layout::RTipo, " - Entrada");
    Report().SetObjCaption(layout::etiPessoa, "Fornecedor");
  } else {
    RepParam(layout::RTipo, " - Saída");
    Report().SetObjCaption(layout::etiPessoa, "Cliente");
  }
}

void TnFisORTotalImpostoNatureza::ImprimirQuebraOperacao() {
  if (!FQuebraInicialPorOperacao) return;
  const std::string codigo = TextoTotal(ixTOT_CODIGOOPERACAOFIS);
  if (codigo == FOldCodigoOperacaoFis) return;
  ZerarTotal(FTotalOperacao);
  // Tax rows without operation make a group of their own, named as such.
  FOldDescricaoOperacaoFis = CampoTotal(ixTOT_CODIGOOPERACAOFIS).IsNull()
                                 ? std::string("Operação não informada")
                                 : DescricaoOperacao(codigo);
  FOldCodigoOperacaoFis = codigo;
  // Found: the same text as the operation's caption; missing: the code with nothing after it.
  FDescrQuebra =
      FOldDescricaoOperacaoFis.empty() ? "Operação " + codigo + " - " : FOldDescricaoOperacaoFis;
  ImprimirQuebraTexto(0, FDescrQuebra);
  FOldValor.clear();
  if (FModelo != TModelo::Resumido || FMultiplaSelecaoFilial) ImprimirLinhaEmBranco();
}

// An empty result means the code is not listed; a listed code with a blank description still gives
// its prefix.
std::string TnFisORTotalImpostoNatureza::DescricaoOperacao(const std::string& ACodigo) {
  if (!Localizar(*cdsOperacao, ACodigo)) return "";
  return "Operação " + ACodigo + " - " + cdsOperacao->Fields(ixOPE_DESCROPERACAOFIS).AsString();
}

std::string TnFisORTotalImpostoNatureza::ValorQuebra() const {
  return TextoTotal(FQuebra == TQuebra::PorFilial ? ixTOT_CODIGOESTAB : ixTOT_CODIGOCFOP);
}

void TnFisORTotalImpostoNatureza::ImprimirQuebra() {
  const std::string estab =
      FormatFloat(layout::FormatoEstab, CampoTotal(ixTOT_CODIGOESTAB).AsInteger());
  const std::string cfop = TextoTotal(ixTOT_CODIGOCFOP);
  const std::string valor = ValorQuebra();
  if (valor != FOldValor) {
    // ImprimirTotalQuebra tests the same condition, so a group without a header gets no total line
    // either; change both together.
    if (FMultiplaSelecaoFilial || FQuebra == TQuebra::PorNatureza) {
      if (FQuebra == TQuebra::PorFilial) {
        const TRecFilial filial = DadosFilial(estab);
        FDescrQuebra = "Filial: " + estab + "  " + filial.NomeEstab + " - " + filial.ApelidoEstab;
        FDescrTotal = "Total Filial: " + estab + "  " + filial.ApelidoEstab;
      } else {
        FDescrQuebra = "Natureza: " + GambiFormatarCFOP(cfop) + "  " + DescricaoNatureza(cfop);
        FDescrTotal = "Total " + FDescrQuebra;
      }
      ImprimirQuebraTexto(1, FDescrQuebra);
    }
    FOldValor = valor;
    ZerarTotal(FTotalQuebra);
  }
  // Rebuilt for each row, outside the change test, because the sub-break can change while the main
  // break stays.
  if (FQuebra == TQuebra::PorFilial) {
    const std::string natureza = GambiFormatarCFOP(cfop) + "  " + DescricaoNatureza(cfop);
    FDescrSubQuebra = FModelo == TModelo::Resumido ? natureza : "Natureza: " + natureza;
  } else {
    FDescrSubQuebra = estab + "  " + DadosFilial(estab).ApelidoEstab;
  }
}

std::string TnFisORTotalImpostoNatureza::DescricaoNatureza(const std::string& ACFOP) {
  // "5102999" matches through its characters 5 to 7; a four-digit code yields an empty copy and
  // cannot match.
  if (FImprimeNatureza == TAgrupamento::Totalizacao && Copiar(ACFOP, 5, 3) == "999")
    return "*** Totalização";
  std::string codigo = ACFOP;
  // A completed base code ("5102000") is described by its base code when only that is listed.
  if (!Localizar(*cdsNatureza, ACFOP) && ACFOP.size() == 7 && ACFOP.ends_with("000")) {
    codigo = Copiar(ACFOP, 1, 4);
  }
  // An unlisted "5102000" is searched here as "5102"; an unlisted "5102001" keeps its full code,
  // fails again and gets no description.
  if (!Localizar(*cdsNatureza, codigo)) return "";
  return cdsNatureza->Fields(ixNAT_DESCRCFOP).AsString();
}

TRecFilial TnFisORTotalImpostoNatureza::DadosFilial(const std::string& ACodigoEstab) {
  TRecFilial filial;
  if (Localizar(*cdsFilial, ACodigoEstab)) {
    filial.ApelidoEstab = cdsFilial->Fields(ixFIL_APELIDOESTAB).AsString();
    filial.NomeEstab = cdsFilial->Fields(ixFIL_NOMEESTAB).AsString();
  }
  return filial;
}

// ImprimirTotalSubQuebra uses the same condition, which keeps header and total paired.
void TnFisORTotalImpostoNatureza::ImprimirSubQuebra() {
  if (FMultiplaSelecaoFilial || FQuebra == TQuebra::PorFilial)
    ImprimirQuebraTexto(2, FDescrSubQuebra);
}

}  // namespace nrw::plugin
