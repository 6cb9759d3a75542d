// CFOP totals: the folding of the summary layout's totals, code completion and display, the
// accounting value consolidation and the running totals.
#include <algorithm>
#include <array>
#include <cmath>

#include "plugin/layout_objects.h"
#include "plugin/localizar.h"
#include "plugin/nFisORTotalComplementarNatureza.h"
#include "plugin/texto.h"

namespace nrw::plugin {
namespace {

constexpr std::array<std::string_view, 4> kColunasNaoAgrupadoras = {"CODIGOCFOP", "VALORCONTABIL",
                                                                    "BASEIMPOSTO", "VALORIMPOSTO"};

bool ColunaAgrupadora(const TField& campo) {
  const std::string nome = UpperCase(campo.FieldName());
  return std::find(kColunasNaoAgrupadoras.begin(), kColunasNaoAgrupadoras.end(), nome) ==
         kColunasNaoAgrupadoras.end();
}

// The base code of a CFOP: its first four characters as an integer.
int CodigoBase(const TField& cfop) {
  return StrToInt(Copiar(cfop.AsString(), 1, 4));
}

void AdicionarValor(TField& destino, const TField& origem) {
  destino.SetAsFloat(destino.AsFloat() + origem.AsFloat());
}

}  // namespace

void TnFisORTotalImpostoNatureza::MontarTotaisCFOP() {
  if (FImprimeNatureza == 0) return;
  const bool comTotalizacao = FImprimeNatureza == 2;
  {
    TnClientDataSetMem dobra;
    dobra.FieldDefs().Assign(cdsTotal->FieldDefs());
    if (comTotalizacao) dobra.FieldDefs().Add("Count", TFieldType::ftSmallint, 0, false);
    dobra.CreateDataSet();

    std::vector<int> agrupadores;
    std::string chave;
    for (int i = 0; i < cdsTotal->FieldCount(); ++i) {
      const TField& campo = cdsTotal->Fields(i);
      if (!ColunaAgrupadora(campo)) continue;
      agrupadores.push_back(i);
      chave += ";" + campo.FieldName();
    }
    dobra.SetIndexFieldNames("CodigoCFOP" + chave);

    TField& cfopTotal = cdsTotal->FieldByName("CODIGOCFOP");
    TField& contabilTotal = cdsTotal->FieldByName("VALORCONTABIL");
    TField& baseTotal = cdsTotal->FieldByName("BASEIMPOSTO");
    TField& impostoTotal = cdsTotal->FieldByName("VALORIMPOSTO");
    TField& cfopDobra = dobra.FieldByName("CODIGOCFOP");
    TField& contabilDobra = dobra.FieldByName("VALORCONTABIL");
    TField& baseDobra = dobra.FieldByName("BASEIMPOSTO");
    TField& impostoDobra = dobra.FieldByName("VALORIMPOSTO");
    TField* contagem = comTotalizacao ? &dobra.FieldByName("Count") : nullptr;
    const auto copiarAgrupadores = [&] {
      for (const int i : agrupadores) dobra.Fields(i).SetValue(cdsTotal->Fields(i).Value());
    };

    // One indexed search and one post per source row.
    cdsTotal->First();
    while (!cdsTotal->Eof()) {
      const int base = CodigoBase(cfopTotal);
      dobra.EditKey();
      copiarAgrupadores();
      cfopDobra.SetAsInteger(base);
      if (!dobra.GotoKey()) {
        dobra.Append();
        copiarAgrupadores();
        cfopDobra.SetAsInteger(base);
        contabilDobra.SetAsFloat(0);
        baseDobra.SetAsFloat(0);
        impostoDobra.SetAsFloat(0);
        if (contagem != nullptr) contagem->SetAsInteger(0);
      }
      if (dobra.State() == TDataSetState::dsBrowse) dobra.Edit();
      AdicionarValor(contabilDobra, contabilTotal);
      AdicionarValor(baseDobra, baseTotal);
      AdicionarValor(impostoDobra, impostoTotal);
      if (contagem != nullptr) contagem->SetAsInteger(contagem->AsInteger() + 1);
      dobra.Post();
      cdsTotal->Next();
    }

    if (!comTotalizacao) {
      cdsTotal->EmptyDataSet();
      CopyDataCDS(dobra, *cdsTotal);
      cdsTotal->MergeChangeLog();
    } else {
      const int ixContagem = dobra.FieldCount() - 1;
      dobra.First();
      while (!dobra.Eof()) {
        if (dobra.Fields(ixContagem).AsInteger() > 1) {
          cdsTotal->Append();
          for (int i = 0; i < ixContagem; ++i)
            cdsTotal->Fields(i).SetValue(dobra.Fields(i).Value());
          cfopTotal.SetAsInteger(StrToInt(Copiar(cfopDobra.AsString(), 1, 4) + "999"));
          cdsTotal->Post();
        }
        dobra.Next();
      }
    }
  }
  if (!comTotalizacao) DobrarNaturezas();
}

// Folds the CFOP table to one row per establishment and base code; the row kept is the one of
// the lowest code, since the table is walked by establishment and full code.
void TnFisORTotalImpostoNatureza::DobrarNaturezas() {
  TnClientDataSetMem dobra;
  dobra.FieldDefs().Assign(cdsNatureza->FieldDefs());
  dobra.CreateDataSet();
  dobra.SetIndexFieldNames("CodigoEstab;CodigoCFOP");

  const TIndexFieldNamesGuard ordem(*cdsNatureza, "CodigoEstab;CodigoCFOP");
  TField& estab = cdsNatureza->FieldByName("CodigoEstab");
  TField& cfop = cdsNatureza->FieldByName("CodigoCFOP");
  TField& descricao = cdsNatureza->FieldByName("DescrCFOP");
  TField& finalidade = cdsNatureza->FieldByName("Finalidade");
  cdsNatureza->First();
  while (!cdsNatureza->Eof()) {
    const int codigoEstab = estab.AsInteger();
    const int base = CodigoBase(cfop);
    if (!dobra.FindKey({codigoEstab, base})) {
      dobra.Append();
      dobra.FieldByName("CodigoEstab").SetAsInteger(codigoEstab);
      dobra.FieldByName("CodigoCFOP").SetAsInteger(base);
      dobra.FieldByName("DescrCFOP").SetAsString(descricao.AsString());
      dobra.FieldByName("Finalidade").SetAsString(finalidade.AsString());
      dobra.Post();
    }
    cdsNatureza->Next();
  }
  cdsNatureza->EmptyDataSet();
  CopyDataCDS(dobra, *cdsNatureza);
  cdsNatureza->MergeChangeLog();
}

void TnFisORTotalImpostoNatureza::CompletarCFOP() {
  // Storage order, so that rows do not move while their codes change.
  const TIndexFieldNamesGuard ordem(*cdsTotal, "");
  TField& cfop = cdsTotal->FieldByName("CODIGOCFOP");
  cdsTotal->First();
  while (!cdsTotal->Eof()) {
    const std::string codigo = cfop.AsString();
    if (codigo.size() == 4) {
      cdsTotal->Edit();
      cfop.SetAsInteger(StrToInt(codigo + "000"));
    }
    if (cdsTotal->State() == TDataSetState::dsEdit) cdsTotal->Post();
    cdsTotal->Next();
  }
}

std::string TnFisORTotalImpostoNatureza::GambiFormatarCFOP(const std::string& ACodigo) {
  if (Localizar(*cdsNatureza, ACodigo)) return FormatarCFOP(ACodigo);
  return FormatarCFOP(Copiar(ACodigo, 1, 4));
}

// A row with a tax base shows the base as its accounting value; a row without one takes it from
// its tax lines, counting each run of neighbouring lines that repeat one value once (the
// lines of one document repeat its accounting value once per tax kind).
void TnFisORTotalImpostoNatureza::ConsolidarValorContabil() {
  const TScopeExit cancelar([this] { CancelarFaixa(*cdsImposto); });
  cdsTotal->Edit();
  TField& contabil = CampoTotal(ixTOT_VALORCONTABIL);
  const double base = CampoTotal(ixTOT_BASEIMPOSTO).AsFloat();
  if (base != 0) {  // NaN included
    contabil.SetAsFloat(base);
  } else {
    const TVariantArray chave{TextoTotal(ixTOT_ORIGEM), CampoTotal(ixTOT_CODIGOCFOP).AsInteger(),
                              CampoTotal(ixTOT_CODIGOOPERACAOFIS).AsFloat()};
    DefinirFaixa(*cdsImposto, chave, chave);
    TField& valor = cdsImposto->FieldByName("VALORCONTABIL");
    double resultado = 0;
    double anterior = 0;
    bool primeiro = true;
    cdsImposto->First();
    while (!cdsImposto->Eof()) {
      const double atual = valor.AsFloat();
      if (primeiro || atual != anterior) resultado += atual;
      anterior = atual;
      primeiro = false;
      cdsImposto->Next();
    }
    contabil.SetAsFloat(resultado);
  }
  cdsTotal->Post();
}

void TnFisORTotalImpostoNatureza::ZerarTotal(TRecTotal& ATotal) const {
  ATotal = TRecTotal{};
}

// In grouping mode 2 a CFOP's own totalization rows ("999") stay out of every running total.
void TnFisORTotalImpostoNatureza::SomarTotal(TRecTotal& ATotal, TDataSet& ADataSet,
                                             bool AAcumular) const {
  if (FImprimeNatureza == 2) {
    if (const TField* cfop = ADataSet.FindField("CodigoCFOP")) {
      if (Copiar(cfop->AsString(), 5, 3) == "999") return;
    }
  }
  const double contabil = ADataSet.FieldByName("VALORCONTABIL").AsFloat();
  ATotal.ValorContabil = AAcumular ? ATotal.ValorContabil + contabil : contabil;
  ATotal.BaseImposto += ADataSet.FieldByName("BASEIMPOSTO").AsFloat();
  ATotal.ValorImposto += ADataSet.FieldByName("VALORIMPOSTO").AsFloat();
}

bool TnFisORTotalImpostoNatureza::TotalComValor(const TRecTotal& ATotal) const {
  const double soma = ATotal.ValorContabil + ATotal.BaseImposto + ATotal.ValorImposto;
  return soma != 0;  // a NaN sum counts as a value
}

}  // namespace nrw::plugin
