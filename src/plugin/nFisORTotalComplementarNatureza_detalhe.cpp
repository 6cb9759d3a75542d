// Detail lines of the detailed layout: the documents behind one totals row, one line per run of
// tax rows of one document, CFOP and rate, with the document's complementary entries.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "plugin/chave_imposto.h"
#include "plugin/layout_objects.h"
#include "plugin/nFisORTotalComplementarNatureza.h"
#include "plugin/texto.h"

namespace nrw::plugin {
namespace {

std::string Texto(const TField* campo) {
  return campo == nullptr ? "" : campo->AsString();
}

// The document of the row before: its key and whether the search found it. The search leaves
// the documents where it found the document (or where they stood), so the same key again needs
// no second search.
struct TDocumentoVisto {
  bool Visto = false;
  double Chave = 0;
  bool Achou = false;

  bool Mesmo(double chave) const { return Visto && chave == Chave; }
  void Lembrar(double chave, bool achou) {
    Visto = true;
    Chave = chave;
    Achou = achou;
  }
};

// The complementary entries' key of the row before (the rest of the key is the call's): the same
// key gives the same range.
struct TComplementarVisto {
  bool Visto = false;
  std::string Chave;
  double Aliquota = 0;

  bool Mesma(const std::string& chave, double aliquota) const {
    return Visto && chave == Chave && aliquota == Aliquota &&
           std::signbit(aliquota) == std::signbit(Aliquota);
  }
  void Lembrar(const std::string& chave, double aliquota) {
    Visto = true;
    Chave = chave;
    Aliquota = aliquota;
  }
};

// A totals row without operation stands for the tax rows and the complementary entries without
// one, apart from those of an operation coded 0.
Variant ChaveOperacao(const TField& operacao) {
  if (operacao.IsNull()) return Variant();
  return Variant(operacao.AsFloat());
}

}  // namespace

void TnFisORTotalImpostoNatureza::ImprimirDetalhe() {
  const std::string origem = TextoTotal(ixTOT_ORIGEM);
  const int estab = CampoTotal(ixTOT_CODIGOESTAB).AsInteger();
  const Variant operacao = ChaveOperacao(CampoTotal(ixTOT_CODIGOOPERACAOFIS));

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
  TField& impBase = cdsImposto->Fields(ixIMP_BASEIMPOSTO);
  TField& impImposto = cdsImposto->Fields(ixIMP_VALORIMPOSTO);
  const TChaveImposto::TCampos camposChave{cdsImposto->Fields(ixIMP_ORIGEM),
                                           impChave,
                                           cdsImposto->Fields(ixIMP_CODIGOOPERACAOFIS),
                                           impCFOP,
                                           cdsImposto->Fields(ixIMP_TIPOIMPOSTO),
                                           impAliquota};
  const bool chaveInteira =
      impChave.DataType() == TFieldType::ftLargeint || impChave.DataType() == TFieldType::ftInteger;

  FChaveComplementar.resize(5);
  FChaveComplementar[0] = origem;
  FChaveComplementar[1] = estab;
  FChaveComplementar[3] = operacao;

  // What a row shares with the one before it is not looked up again: a document's key and its
  // search, the rate's text, the complementary entries' range. The CFOP is the range's own.
  TDocumentoVisto documento;
  TComplementarVisto complementar;
  std::string aliquotaVista;
  double aliquotaAnterior = 0;
  bool temAliquota = false;
  std::string cfopFormatado;
  bool temCfop = false;

  // The line of a run shows its rows' shares of the accounting value and the sums of their
  // bases and tax values; each row adds the same into the running totals, so every total is
  // the sum of the lines printed under it.
  TRecTotal linha;
  size_t posicao = 0;
  cdsImposto->First();
  // The tax key after a row's advance is the key before the next row's.
  TChaveImposto chaveImposto;
  if (!cdsImposto->Eof()) chaveImposto = TChaveImposto::Ler(camposChave);
  while (!cdsImposto->Eof()) {
    const double chave = impChave.AsFloat();
    const int cfop = impCFOP.AsInteger();
    const double aliquota = impAliquota.AsFloat();
    const double base = impBase.AsFloat();
    const double imposto = impImposto.AsFloat();
    const double parcela = parcelas.at(posicao++);
    const TChaveImposto chaveImpostoAntes = std::move(chaveImposto);
    const std::string chaveTexto = impChave.AsString();

    const bool semComplementar = chaveInteira && !impChave.IsNull() &&
                                 !FDocumentosComplementares.Tem(estab, impChave.AsLargeInt());
    if (semComplementar && FComplementarVazio) {
      // The range set last shows nothing, as this row's would.
    } else if (complementar.Mesma(chaveTexto, aliquota)) {
      cdsComplementar->First();  // where setting the same range again leaves it
    } else {
      cdsComplementar->CancelRange();
      FChaveComplementar[2] = chaveTexto;
      FChaveComplementar[4] = aliquota;
      cdsComplementar->SetRange(FChaveComplementar, FChaveComplementar);
      complementar.Lembrar(chaveTexto, aliquota);
      FComplementarVazio = cdsComplementar->IsEmpty();
    }

    // This row's part of the running totals: nothing for a document of another establishment,
    // nor in grouping mode 2 for a totalization code.
    TRecTotal totalLinha;
    if (!documento.Mesmo(chave)) documento.Lembrar(chave, LocalizarChave(origem, estab, chave));
    const bool achou = documento.Achou;
    if (achou) {
      RepParam(layout::RDataLctoFis, cdsDocFiscal->Fields(ixDOC_DATALCTOFIS).AsString());
      RepParam(layout::RNumeroNF, cdsDocFiscal->Fields(ixDOC_NUMERONF).AsString());
      RepParam(layout::REspecieNF, cdsDocFiscal->Fields(ixDOC_ESPECIENF).AsString());
      RepParam(layout::RSerieNF, cdsDocFiscal->Fields(ixDOC_SERIENF).AsString());
      RepParam(layout::RCodigoPessoa, cdsDocFiscal->Fields(ixDOC_CODIGOPESSOA).AsString());
      RepParam(layout::RChaveLctoFis, chaveTexto);
      if (!temCfop) {
        cfopFormatado = GambiFormatarCFOP(impCFOP.AsString());
        temCfop = true;
      }
      RepParam(layout::RCodigoCFOP, cfopFormatado);
      if (!temAliquota || !(aliquota == aliquotaAnterior) ||
          std::signbit(aliquota) != std::signbit(aliquotaAnterior)) {
        aliquotaVista = FormatarValor(aliquota);
        aliquotaAnterior = aliquota;
        temAliquota = true;
      }
      RepParam(layout::RAliqImposto, aliquotaVista);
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
    chaveImposto = TChaveImposto::Ler(camposChave);
    if (!chaveImposto.MesmoTexto(chaveImpostoAntes) || cdsImposto->Eof()) ImprimirComplementar();

    AcumularTotal(totalLinha, FTotalQuebra);
    AcumularTotal(totalLinha, FTotalPeriodo);
    AcumularTotal(totalLinha, FTotalOperacao);
  }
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
