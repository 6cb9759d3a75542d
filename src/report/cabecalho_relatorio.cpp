#include "nrw/report/cabecalho_relatorio.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "nrw/book/cfop_format.h"
#include "nrw/book/tax_kinds.h"
#include "nrw/report/nrw_report.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/string_conv.h"
#include "nrw/rtl/text.h"
#include "nrw/services/data_services.h"
#include "nrw/services/filter_interval.h"
#include "nrw/services/power_param.h"

// The header writes its lines as host print parameters of the page header (section 1); the
// template places them:
//   CabEmpresa            "Empresa: 1 - Comercial Aurora Ltda"
//   CabCNPJ               "CNPJ: 12.345.678/0001-90"
//   CabTitulo             the template's title
//   CabPeriodo            "Período: 01/01/2026 a 31/12/2026" (the dialog's pDataInicial,
//   pDataFinal) CabEstabelecimentos   "Estabelecimentos: 1,3" or "Estabelecimentos: todos"
//   CabPagina             "Página N de M"
//   CabEmissao            "Emissão: 15/03/2026 10:30" (the engine's fixed emission time)
//   CabComplemento        the extra line given to the constructor (usually empty)
//   CabSelecao            what else the dialog selected: "Imposto: ICMS · CFOPs: 5.102 ·
//                         Movimento: Saídas" ("Impostos: todos" for every kind, "CFOPs: todos"
//                         without a CFOP selection, the movement only when one alone is chosen);
//                         the tax is the one the data provider reads (services/tax_kinds.h)
// The option flags, the font pair and the three numbers are kept; this host's header has one
// layout and does not depend on them.

namespace nrw {
namespace {

// The report's page header services; a report without a page header cannot take one.
IPageHeaderHost& HeaderHostOf(TnrwReport& report) {
  IPageHeaderHost* host = report.PageHeaderHost();
  if (host == nullptr) RaiseInvalidCast(&report, "relatório com cabeçalho de página");
  return *host;
}

// 14 digits show as 12.345.678/0001-90; anything else as it is stored.
std::string FormatCNPJ(const std::string& cnpj) {
  if (cnpj.size() != 14 || !std::all_of(cnpj.begin(), cnpj.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return cnpj;
  }
  return fmt::format("{}.{}.{}/{}-{}", cnpj.substr(0, 2), cnpj.substr(2, 3), cnpj.substr(5, 3),
                     cnpj.substr(8, 4), cnpj.substr(12, 2));
}

std::string DialogText(TnrwReport& report, std::string_view name) {
  const TnpqParamItem* item = report.GetParams().FindParam(name);
  return item == nullptr ? std::string() : item->AsString();
}

// "5.101 a 5.102, 6.102": a selection the dialog accepted; a text it would not, as it is.
std::string CfopSelectionText(const std::string& selection) {
  std::vector<TCodeInterval> intervals;
  try {
    intervals = ParseSelection(selection);
  } catch (const Exception&) {
    return selection;
  }
  if (intervals.empty()) return "todos";
  std::string text;
  for (const auto& [first, last] : intervals) {
    if (!text.empty()) text += ", ";
    text += FormatarCFOP(IntToStr(first));
    if (last != first) text += " a " + FormatarCFOP(IntToStr(last));
  }
  return text;
}

// The movement when the dialog chose one alone, as the report reads pTipoMovimento.
std::string MovementText(const std::string& movements) {
  const bool entradas = ContainsText(movements, "1");
  const bool saidas = ContainsText(movements, "2");
  if (entradas == saidas) return {};
  return entradas ? "Movimento: Entradas" : "Movimento: Saídas";
}

std::string SelectionText(TnrwReport& report) {
  const TTaxSelection tax = TaxSelection();
  std::string text =
      tax.Code == kEveryTaxKind ? std::string("Impostos: todos") : "Imposto: " + tax.Text;
  text += " · CFOPs: " + CfopSelectionText(Trim(DialogText(report, "pCodigoCFOP")));
  const std::string movement = MovementText(DialogText(report, "pTipoMovimento"));
  if (!movement.empty()) text += " · " + movement;
  return text;
}

}  // namespace

struct TnCabecalhoRelatorio::Impl {
  TnrwReport& report;
  bool opcoes[5];
  TVariantArray fontes;
  int tamanho;
  int linhas;
  int colunas;
  std::string estabelecimentos;
  std::string complemento;
  bool paisagem;
  std::string empresa;
  std::string cnpj;
};

TnCabecalhoRelatorio::TnCabecalhoRelatorio(TnrwReport& report, bool opcao1, bool opcao2,
                                           bool opcao3, bool opcao4, bool opcao5,
                                           const TVariantArray& fontes, int tamanho, int linhas,
                                           int colunas, std::string_view estabelecimentos,
                                           std::string_view complemento, bool paisagem)
    : impl_(std::make_unique<Impl>(Impl{report,
                                        {opcao1, opcao2, opcao3, opcao4, opcao5},
                                        fontes,
                                        tamanho,
                                        linhas,
                                        colunas,
                                        std::string(estabelecimentos),
                                        std::string(complemento),
                                        paisagem,
                                        {},
                                        {}})) {}

TnCabecalhoRelatorio::~TnCabecalhoRelatorio() {
  if (IPageHeaderHost* host = impl_->report.PageHeaderHost()) host->HeaderReleased(*this);
}

void TnCabecalhoRelatorio::Executar(int codigo_empresa) {
  IPageHeaderHost& host = HeaderHostOf(impl_->report);
  const std::optional<TCompanyInfo> info = host.LookupCompany(codigo_empresa);
  if (info && !info->Nome.empty()) {
    impl_->empresa = fmt::format("Empresa: {} - {}", codigo_empresa, info->Nome);
  } else {
    impl_->empresa = fmt::format("Empresa: {}", codigo_empresa);
  }
  impl_->cnpj = info && !info->CNPJ.empty() ? "CNPJ: " + FormatCNPJ(info->CNPJ) : std::string();
  host.HeaderPrepared(codigo_empresa, *this);
}

void TnCabecalhoRelatorio::ImpressaoCabecalho() {
  IPageHeaderHost& host = HeaderHostOf(impl_->report);
  const std::string inicial = DialogText(impl_->report, "pDataInicial");
  const std::string final_ = DialogText(impl_->report, "pDataFinal");
  const std::string periodo = inicial.empty() && final_.empty()
                                  ? std::string()
                                  : fmt::format("Período: {} a {}", inicial, final_);
  const std::string estabelecimentos =
      "Estabelecimentos: " +
      (impl_->estabelecimentos.empty() ? std::string("todos") : impl_->estabelecimentos);
  host.SetHostParam("CabEmpresa", impl_->empresa);
  host.SetHostParam("CabCNPJ", impl_->cnpj);
  host.SetHostParam("CabTitulo", host.Title());
  host.SetHostParam("CabPeriodo", periodo);
  host.SetHostParam("CabEstabelecimentos", estabelecimentos);
  host.SetHostParam("CabPagina", "Página {page} de {pages}");
  host.SetHostParam("CabEmissao",
                    "Emissão: " + DateToStr(host.Emissao()) + " " + TimeToStr(host.Emissao()));
  host.SetHostParam("CabComplemento", impl_->complemento);
  host.SetHostParam("CabSelecao", SelectionText(impl_->report));
}

}  // namespace nrw
