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
  const std::string origem = TextoTotal(ixTOT_ORIGEM);
  const int estab = CampoTotal(ixTOT_CODIGOESTAB).AsInteger();
  const double operacao = CampoTotal(ixTOT_CODIGOOPERACAOFIS).AsFloat();

  const TVariantArray chaveDocumentos{origem, estab};
  CancelarFaixa(*cdsDocFiscal);
  DefinirFaixa(*cdsDocFiscal, chaveDocumentos, chaveDocumentos);
  const TVariantArray chaveImpostos{origem, CampoTotal(ixTOT_CODIGOCFOP).AsInteger(), operacao};
  CancelarFaixa(*cdsImposto);
  DefinirFaixa(*cdsImposto, chaveImpostos, chaveImpostos);
  const std::vector<double> parcelas = ParcelasContabeis();

  TField& impChave = cdsImposto->Fields(ixIMP_CHAVELCTOFIS);
  TField& impCFOP = cdsImposto->Fields(ixIMP_CODIGOCFOP);
  TField& impAliquota = cdsImposto->Fields(ixIMP_ALIQIMPOSTO);
  TField& impBase = cdsImposto->FieldByName("BaseImposto");
  TField& impImposto = cdsImposto->FieldByName("ValorImposto");

  // The line of a run shows its rows' shares of the accounting value and the sums of their
  // bases and tax values; each row adds the same into the running totals, so every total is
  // the sum of the lines printed under it.
  TRecTotal linha;
  size_t posicao = 0;
  cdsImposto->First();
  while (!cdsImposto->Eof()) {
    const double chave = impChave.AsFloat();
    const int cfop = impCFOP.AsInteger();
    const double aliquota = impAliquota.AsFloat();
    const double base = impBase.AsFloat();
    const double imposto = impImposto.AsFloat();
    const double parcela = parcelas.at(posicao++);
    const std::string chaveImpostoAntes = ChaveImposto();

    cdsComplementar->CancelRange();
    const TVariantArray chaveComplementar{origem, estab, impChave.AsString(), operacao, aliquota};
    cdsComplementar->SetRange(chaveComplementar, chaveComplementar);

    // This row's part of the running totals: nothing for a document of another establishment,
    // nor in grouping mode 2 for a totalization code.
    TRecTotal totalLinha;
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
      if (!LinhaDeTotalizacao(*cdsImposto)) totalLinha = {parcela, base, imposto};
      linha.ValorContabil += totalLinha.ValorContabil;
    }
    linha.BaseImposto += base;
    linha.ValorImposto += imposto;

    cdsImposto->Next();
    const bool fimDoGrupo = cdsImposto->Eof() || impChave.AsFloat() != chave ||
                            impCFOP.AsInteger() != cfop || impAliquota.AsFloat() != aliquota;
    // A run is one document: found or not as a whole. The sums of a run whose document is
    // not under this establishment belong to no line here, so they never reach the next one.
    if (fimDoGrupo) {
      if (achou) {
        RepParam(layout::RValorContabil, FormatarValor(linha.ValorContabil));
        RepParam(layout::RBaseImposto, FormatarValor(linha.BaseImposto));
        RepParam(layout::RValorImposto, FormatarValor(linha.ValorImposto));
        Report().RepPrintSection(layout::SecaoDetalhe);
      }
      ZerarTotal(linha);
    }
    if (ChaveImposto() != chaveImpostoAntes || cdsImposto->Eof()) ImprimirComplementar();

    AcumularTotal(totalLinha, FTotalQuebra);
    AcumularTotal(totalLinha, FTotalPeriodo);
    AcumularTotal(totalLinha, FTotalOperacao);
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

void TnFisORTotalImpostoNatureza::AcumularTotal(const TRecTotal& AOrigem,
                                                TRecTotal& ADestino) const {
  ADestino.ValorContabil += AOrigem.ValorContabil;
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
