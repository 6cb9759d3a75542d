// Detail lines of the detailed layout: the documents behind one totals row, one line per run of
// tax rows of one document, CFOP and rate, with the document's complementary entries.
#include "plugin/layout_objects.h"
#include "plugin/nFisORTotalComplementarNatureza.h"
#include "plugin/texto.h"

namespace nrw::plugin {
namespace {

std::string Texto(const TField* campo) {
  return campo == nullptr ? "" : campo->AsString();
}

}  // namespace

void TnFisORTotalImpostoNatureza::ImprimirDetalhe() {
  double baseAcumulada = 0;
  double impostoAcumulado = 0;
  const std::string origem = TextoTotal(ixTOT_ORIGEM);
  const int estab = CampoTotal(ixTOT_CODIGOESTAB).AsInteger();
  const double operacao = CampoTotal(ixTOT_CODIGOOPERACAOFIS).AsFloat();

  const TVariantArray chaveDocumentos{origem, estab};
  CancelarFaixa(*cdsDocFiscal);
  DefinirFaixa(*cdsDocFiscal, chaveDocumentos, chaveDocumentos);
  const TVariantArray chaveImpostos{origem, CampoTotal(ixTOT_CODIGOCFOP).AsInteger(), operacao};
  CancelarFaixa(*cdsImposto);
  DefinirFaixa(*cdsImposto, chaveImpostos, chaveImpostos);

  TField& impChave = cdsImposto->Fields(ixIMP_CHAVELCTOFIS);
  TField& impCFOP = cdsImposto->Fields(ixIMP_CODIGOCFOP);
  TField& impAliquota = cdsImposto->Fields(ixIMP_ALIQIMPOSTO);
  TField& impContabil = cdsImposto->Fields(ixIMP_VALORCONTABIL);
  TField& impBase = cdsImposto->FieldByName("BaseImposto");
  TField& impImposto = cdsImposto->FieldByName("ValorImposto");

  // The tax rows of one document repeat its accounting value once per tax kind: a document's
  // value enters the running totals once per run of rows that repeat it.
  bool primeiraLinha = true;
  double chaveAnterior = 0;
  double contabilAnterior = 0;

  TRecTotal totalLinha;
  ZerarTotal(totalLinha);
  cdsImposto->First();
  while (!cdsImposto->Eof()) {
    const double chave = impChave.AsFloat();
    const int cfop = impCFOP.AsInteger();
    const double aliquota = impAliquota.AsFloat();
    const double contabil = impContabil.AsFloat();
    const bool acumular = primeiraLinha || chave != chaveAnterior || contabil != contabilAnterior;
    primeiraLinha = false;
    chaveAnterior = chave;
    contabilAnterior = contabil;
    const std::string chaveImpostoAntes = ChaveImposto();

    cdsComplementar->CancelRange();
    const TVariantArray chaveComplementar{origem, estab, impChave.AsString(), operacao, aliquota};
    cdsComplementar->SetRange(chaveComplementar, chaveComplementar);

    const bool achou = LocalizarChave(origem, estab, chave);
    if (achou) {
      RepParam(layout::RDataLctoFis, cdsDocFiscal->Fields(ixDOC_DATALCTOFIS).AsString());
      RepParam(layout::RNumeroNF, cdsDocFiscal->Fields(ixDOC_NUMERONF).AsString());
      RepParam(layout::REspecieNF, cdsDocFiscal->Fields(ixDOC_ESPECIENF).AsString());
      RepParam(layout::RSerieNF, cdsDocFiscal->Fields(ixDOC_SERIENF).AsString());
      RepParam(layout::RCodigoPessoa, cdsDocFiscal->Fields(ixDOC_CODIGOPESSOA).AsString());
      RepParam(layout::RChaveLctoFis, impChave.AsString());
      RepParam(layout::RCodigoCFOP, GambiFormatarCFOP(impCFOP.AsString()));
      RepParam(layout::RAliqImposto, FormatarValor(aliquota));
      SomarTotal(totalLinha, *cdsImposto, false);
    }
    baseAcumulada += impBase.AsFloat();
    impostoAcumulado += impImposto.AsFloat();

    cdsImposto->Next();
    const bool fimDoGrupo = cdsImposto->Eof() || impChave.AsFloat() != chave ||
                            impCFOP.AsInteger() != cfop || impAliquota.AsFloat() != aliquota;
    // A run is one document: found or not as a whole. The sums of a run whose document is
    // not under this establishment belong to no line here, so they never reach the next one.
    if (fimDoGrupo) {
      if (achou) {
        RepParam(layout::RValorContabil, FormatarValor(totalLinha.ValorContabil));
        RepParam(layout::RBaseImposto, FormatarValor(baseAcumulada));
        RepParam(layout::RValorImposto, FormatarValor(impostoAcumulado));
        Report().RepPrintSection(layout::SecaoDetalhe);
      }
      baseAcumulada = 0;
      impostoAcumulado = 0;
    }
    if (ChaveImposto() != chaveImpostoAntes || cdsImposto->Eof()) ImprimirComplementar();

    AcumularTotal(totalLinha, FTotalQuebra, acumular);
    AcumularTotal(totalLinha, FTotalPeriodo, acumular);
    AcumularTotal(totalLinha, FTotalOperacao, acumular);
    ZerarTotal(totalLinha);
  }
}

std::string TnFisORTotalImpostoNatureza::ChaveImposto() const {
  return cdsImposto->FieldByName("ORIGEM").AsString() +
         cdsImposto->Fields(ixIMP_CHAVELCTOFIS).AsString() +
         cdsImposto->FieldByName("CodigoOperacaoFis").AsString() +
         cdsImposto->FieldByName("CodigoCFOP").AsString() +
         cdsImposto->FieldByName("TipoImposto").AsString() +
         cdsImposto->FieldByName("AliqImposto").AsString();
}

// A row with a tax base contributes its base as accounting value; otherwise its accounting
// value, unless it repeats the value the running total already holds for this document.
void TnFisORTotalImpostoNatureza::AcumularTotal(const TRecTotal& AOrigem, TRecTotal& ADestino,
                                                bool AAcumular) const {
  if (AOrigem.BaseImposto != 0) {
    ADestino.ValorContabil += AOrigem.BaseImposto;
  } else if (AAcumular) {
    ADestino.ValorContabil += AOrigem.ValorContabil;
  }
  ADestino.BaseImposto += AOrigem.BaseImposto;
  ADestino.ValorImposto += AOrigem.ValorImposto;
}

void TnFisORTotalImpostoNatureza::ImprimirComplementar() {
  if (cdsComplementar->IsEmpty()) return;
  while (!cdsComplementar->Eof()) {
    RepParam(layout::pObservacao, "  Seq:   " + Texto(FMapComplementar->SEQ) +
                                      "   -   Código Observação  " +
                                      Texto(FMapComplementar->CODIGOOBS) + "   -    " +
                                      Texto(FMapComplementar->DESCROBS));
    Report().RepPrintSection(layout::SecaoComplementar);
    cdsComplementar->Next();
  }
}

}  // namespace nrw::plugin
