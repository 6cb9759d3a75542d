// CFOP totals: the folding of the summary layout's totals, code completion and display, the
// accounting value consolidation and the running totals.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "plugin/layout_objects.h"
#include "plugin/localizar.h"
#include "plugin/nFisORTotalComplementarNatureza.h"
#include "plugin/rateio_contabil.h"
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
  if (FImprimeNatureza == TAgrupamento::Nenhum) return;
  const bool comTotalizacao = FImprimeNatureza == TAgrupamento::Totalizacao;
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

// The detailed layout lists a CFOP's breakdowns right after their base code, as the summary
// does with its completed codes, without changing a code: the company's totals rows go to a
// copy ordered by a column of the code completed to 7 digits (1102 as 1102000).
void TnFisORTotalImpostoNatureza::OrdenarDesdobramentos() {
  constexpr std::string_view kOrdemCFOP = "OrdemCFOP";
  auto copia = std::make_unique<TnClientDataSetMem>();
  copia->FieldDefs().Assign(cdsTotal->FieldDefs());
  copia->FieldDefs().Add(std::string(kOrdemCFOP), TFieldType::ftInteger, 0, false);
  copia->CreateDataSet();
  const int colunas = cdsTotal->FieldCount();
  const TField& cfop = cdsTotal->FieldByName("CODIGOCFOP");
  TField& ordem = copia->FieldByName(kOrdemCFOP);
  cdsTotal->First();
  while (!cdsTotal->Eof()) {
    copia->Append();
    for (int i = 0; i < colunas; ++i) copia->Fields(i).SetValue(cdsTotal->Fields(i).Value());
    const std::string codigo = cfop.AsString();
    ordem.SetAsInteger(codigo.size() == 4 ? StrToInt(codigo + "000") : cfop.AsInteger());
    copia->Post();
    cdsTotal->Next();
  }
  std::string indice = OrdemTotal();
  indice.replace(indice.find("CodigoCFOP"), std::string_view("CodigoCFOP").size(), kOrdemCFOP);
  copia->SetIndexFieldNames(indice);
  FTotalOrdenado = std::move(copia);
  cdsTotal = FTotalOrdenado.get();
}

std::string TnFisORTotalImpostoNatureza::GambiFormatarCFOP(const std::string& ACodigo) {
  if (Localizar(*cdsNatureza, ACodigo)) return FormatarCFOP(ACodigo);
  return FormatarCFOP(Copiar(ACodigo, 1, 4));
}

namespace {

// The fields of the tax lines that their shares of the accounting value depend on.
struct TCamposRateio {
  TField& Chave;
  TField& Tipo;
  TField& Contabil;
  TField& Base;

  TLinhaRateio Ler() const {
    return {Chave.AsLargeInt(), Tipo.AsInteger(), Contabil.AsFloat(), Base.AsFloat()};
  }
};

// The totals row a tax line belongs to: its movement, establishment, CFOP code and operation,
// and with the state detail its other party's state and its rate. The lines without operation
// have a totals row of their own, apart from those of an operation coded 0.
struct TChaveTotal {
  std::string Origem;
  int64_t Estab = 0;
  int64_t Cfop = 0;
  std::optional<int64_t> Operacao;
  std::string Estado;
  double Aliquota = 0;

  bool operator==(const TChaveTotal&) const = default;
};

struct THashChaveTotal {
  size_t operator()(const TChaveTotal& c) const {
    size_t h = std::hash<std::string>()(c.Origem);
    const auto misturar = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    misturar(std::hash<int64_t>()(c.Estab));
    misturar(std::hash<int64_t>()(c.Cfop));
    misturar(std::hash<std::optional<int64_t>>()(c.Operacao));
    misturar(std::hash<std::string>()(c.Estado));
    misturar(std::hash<double>()(c.Aliquota == 0 ? 0.0 : c.Aliquota));  // -0 and 0 alike
    return h;
  }
};

std::optional<int64_t> CodigoOperacao(const TField& operacao) {
  if (operacao.IsNull()) return std::nullopt;
  return operacao.AsLargeInt();
}

}  // namespace

// Every totals row takes as accounting value the shares of its own tax lines: those of its
// movement, establishment, CFOP code and operation (and state and rate with the state detail).
// The rows are rewritten before any folding, so a folded row or a totalization row sums the
// values of the rows it stands for. Where the rows fold into their base codes (grouping 1), the
// shares are those of the folded row: a document's lines under 5102 and 5102001 count once
// there, by the rule applied to all of them. The tax lines are walked once, in their index
// order, which puts the lines of one movement, CFOP and operation next to each other; the
// lines of the codes of one base are gathered apart.
void TnFisORTotalImpostoNatureza::ConsolidarValorContabil() {
  const TScopeExit cancelar([this] { CancelarFaixa(*cdsImposto); });
  CancelarFaixa(*cdsImposto);
  const TCamposRateio campos{
      cdsImposto->Fields(ixIMP_CHAVELCTOFIS), cdsImposto->Fields(ixIMP_TIPOIMPOSTO),
      cdsImposto->Fields(ixIMP_VALORCONTABIL), cdsImposto->Fields(ixIMP_BASEIMPOSTO)};
  TField& origem = cdsImposto->Fields(ixIMP_ORIGEM);
  TField& estab = cdsImposto->Fields(ixIMP_CODIGOESTAB);
  TField& cfop = cdsImposto->Fields(ixIMP_CODIGOCFOP);
  TField& operacao = cdsImposto->Fields(ixIMP_CODIGOOPERACAOFIS);
  TField& aliquota = cdsImposto->Fields(ixIMP_ALIQIMPOSTO);
  TField* estado = FDetalharNoEstado ? &cdsImposto->Fields(ixIMP_SIGLAESTADOORIGEM) : nullptr;

  // The lines of one movement, CFOP (or base code) and operation, each with the place of its
  // totals row among the group's few rows: a group may hold nearly every line of the company.
  struct TGrupo {
    std::vector<TLinhaRateio> Linhas;
    std::vector<uint32_t> Linha;  // per line, its row in Chaves
    std::vector<TChaveTotal> Chaves;
    std::unordered_map<TChaveTotal, uint32_t, THashChaveTotal> Posicoes;

    void Juntar(const TLinhaRateio& linha, TChaveTotal chave) {
      const auto [posicao, nova] =
          Posicoes.try_emplace(std::move(chave), static_cast<uint32_t>(Chaves.size()));
      if (nova) Chaves.push_back(posicao->first);
      Linhas.push_back(linha);
      Linha.push_back(posicao->second);
    }
    const TChaveTotal& Primeira() const { return Chaves.front(); }
  };
  std::unordered_map<TChaveTotal, double, THashChaveTotal> valores;
  const auto ratear = [&valores](TGrupo& grupo) {
    const std::vector<double> parcelas = RatearValorContabil(grupo.Linhas);
    std::vector<double*> somas;
    somas.reserve(grupo.Chaves.size());
    for (const TChaveTotal& chave : grupo.Chaves) somas.push_back(&valores[chave]);
    for (size_t i = 0; i < parcelas.size(); ++i) *somas[grupo.Linha[i]] += parcelas[i];
    grupo = TGrupo{};
  };
  const bool naBase = FModelo != TModelo::Detalhado && FImprimeNatureza == TAgrupamento::NaBase;
  TGrupo grupo;
  std::unordered_map<TChaveTotal, TGrupo, THashChaveTotal> porBase;
  for (cdsImposto->First(); !cdsImposto->Eof(); cdsImposto->Next()) {
    TChaveTotal chave{
        origem.AsString(), estab.AsLargeInt(), cfop.AsLargeInt(), CodigoOperacao(operacao), {}, 0};
    if (estado != nullptr) {
      chave.Estado = estado->AsString();
      chave.Aliquota = aliquota.AsFloat();
    }
    if (naBase) {
      const TChaveTotal base{chave.Origem, 0, CodigoBase(cfop), chave.Operacao, {}, 0};
      porBase[base].Juntar(campos.Ler(), std::move(chave));
      continue;
    }
    if (!grupo.Chaves.empty()) {
      const TChaveTotal& primeira = grupo.Primeira();
      if (chave.Origem != primeira.Origem || chave.Cfop != primeira.Cfop ||
          chave.Operacao != primeira.Operacao) {
        ratear(grupo);
      }
    }
    grupo.Juntar(campos.Ler(), std::move(chave));
  }
  ratear(grupo);
  for (auto& [base, dela] : porBase) ratear(dela);

  TField& contabil = CampoTotal(ixTOT_VALORCONTABIL);
  for (cdsTotal->First(); !cdsTotal->Eof(); cdsTotal->Next()) {
    TChaveTotal chave{TextoTotal(ixTOT_ORIGEM),
                      CampoTotal(ixTOT_CODIGOESTAB).AsLargeInt(),
                      CampoTotal(ixTOT_CODIGOCFOP).AsLargeInt(),
                      CodigoOperacao(CampoTotal(ixTOT_CODIGOOPERACAOFIS)),
                      {},
                      0};
    if (estado != nullptr) {
      chave.Estado = TextoTotal(ixTOT_SIGLAESTADOORIGEM);
      chave.Aliquota = CampoTotal(ixTOT_ALIQIMPOSTO).AsFloat();
    }
    const auto valor = valores.find(chave);
    cdsTotal->Edit();
    contabil.SetAsFloat(valor == valores.end() ? 0 : valor->second);
    cdsTotal->Post();
  }
}

// The shares of the tax lines of cdsImposto's current range, in its order; leaves the cursor at
// the end of the range.
std::vector<double> TnFisORTotalImpostoNatureza::ParcelasContabeis() {
  const TCamposRateio campos{
      cdsImposto->Fields(ixIMP_CHAVELCTOFIS), cdsImposto->Fields(ixIMP_TIPOIMPOSTO),
      cdsImposto->Fields(ixIMP_VALORCONTABIL), cdsImposto->Fields(ixIMP_BASEIMPOSTO)};
  std::vector<TLinhaRateio> linhas;
  for (cdsImposto->First(); !cdsImposto->Eof(); cdsImposto->Next()) linhas.push_back(campos.Ler());
  return RatearValorContabil(linhas);
}

void TnFisORTotalImpostoNatureza::ZerarTotal(TRecTotal& ATotal) const {
  ATotal = TRecTotal{};
}

// In grouping mode 2 a CFOP's own totalization rows ("999") stay out of every running total.
bool TnFisORTotalImpostoNatureza::LinhaDeTotalizacao(const TDataSet& ADataSet) const {
  if (FImprimeNatureza != TAgrupamento::Totalizacao) return false;
  const TField* cfop = ADataSet.FindField("CodigoCFOP");
  return cfop != nullptr && Copiar(cfop->AsString(), 5, 3) == "999";
}

void TnFisORTotalImpostoNatureza::SomarTotal(TRecTotal& ATotal, TDataSet& ADataSet) const {
  if (LinhaDeTotalizacao(ADataSet)) return;
  ATotal.ValorContabil += ADataSet.FieldByName("VALORCONTABIL").AsFloat();
  ATotal.BaseImposto += ADataSet.FieldByName("BASEIMPOSTO").AsFloat();
  ATotal.ValorImposto += ADataSet.FieldByName("VALORIMPOSTO").AsFloat();
}

// With the main break by CFOP, the totalization rows of a base code make a main break of their
// own, whose total is the sum of their lines; everywhere else they stay out of the totals.
void TnFisORTotalImpostoNatureza::SomarTotalQuebra() {
  if (FQuebra == TQuebra::PorFilial || !LinhaDeTotalizacao(*cdsTotal)) {
    SomarTotal(FTotalQuebra, *cdsTotal);
    return;
  }
  SomarLinhaTotal(FTotalQuebra);
}

void TnFisORTotalImpostoNatureza::SomarLinhaTotal(TRecTotal& ATotal) const {
  ATotal.ValorContabil += CampoTotal(ixTOT_VALORCONTABIL).AsFloat();
  ATotal.BaseImposto += CampoTotal(ixTOT_BASEIMPOSTO).AsFloat();
  ATotal.ValorImposto += CampoTotal(ixTOT_VALORIMPOSTO).AsFloat();
}

bool TnFisORTotalImpostoNatureza::TotalComValor(const TRecTotal& ATotal) const {
  const double soma = ATotal.ValorContabil + ATotal.BaseImposto + ATotal.ValorImposto;
  return soma != 0;  // a NaN sum counts as a value
}

}  // namespace nrw::plugin
