#include "nrwhost/run_checks.h"

#include <fmt/format.h>

#include "nrw/book/book_check.h"
#include "nrw/report/dialog_value.h"
#include "nrw/rtl/text.h"
#include "nrw/services/data_services.h"
#include "nrw/services/power_param.h"
#include "nrwhost/database_target.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {
namespace {

std::string MoreText(size_t more) {
  if (more == 0) return {};
  return more == 1 ? " (e mais 1 problema)" : fmt::format(" (e mais {} problemas)", more);
}

// Consecutive codes as one interval: a long list of companies stays a short condition.
std::vector<TCodeInterval> IntervalsOf(const std::vector<int64_t>& codes) {
  std::vector<TCodeInterval> intervals;
  for (const int64_t code : codes) {
    if (!intervals.empty() && intervals.back().second + 1 == code) {
      intervals.back().second = code;
    } else {
      intervals.push_back({code, code});
    }
  }
  return intervals;
}

// A book that cannot be printed is bad usage for a file (the file named is no book for the
// report) and, on a server, a failure of the run, as every failure there.
[[noreturn]] void Refuse(const std::string& database, const std::string& message) {
  if (IsServerUrl(database)) throw EReportFailed(message);
  throw EUsage(message);
}

void Warn(std::ostream& err, const std::string& text) {
  err << "nrwhost: aviso: " << text << '\n';
}

std::string DialogText(TnpqPowerParam& dialog, std::string_view name) {
  const TnpqParamItem* item = dialog.FindParam(name);
  return item == nullptr ? std::string() : item->AsString();
}

}  // namespace

void CheckBookStructureFor(IConnection& connection, const std::string& database) {
  const TBookStructure structure =
      OnDatabase(database, [&] { return CheckBookStructure(connection); });
  if (structure.Empty) {
    Refuse(database,
           fmt::format(
               "o banco {0} não tem as tabelas do relatório: crie-as com nrwhost init --db {0} e "
               "carregue os dados (veja docs/dados.md)",
               ShownTarget(database)));
  }
  if (structure.Findings.empty()) return;
  Refuse(database,
         fmt::format("{}{}; veja nrwhost check --db {}", structure.Findings.front().Text(),
                     MoreText(structure.Findings.size() - 1), ShownTarget(database)));
}

TRunScope RunScopeOf(const std::vector<int64_t>& companies,
                     const report::TReportTemplate& report_template, TnpqPowerParam& dialog) {
  const auto label = [&report_template](std::string_view name) {
    const report::DialogField* field = report_template.FindDialogField(name);
    return field == nullptr ? std::string(name) : report::DialogFieldLabel(*field);
  };
  TRunScope scope;
  scope.Companies = IntervalsOf(companies);
  scope.First = StrToDateDef(DialogText(dialog, "pDataInicial"), TDateTime(0));
  scope.Last = StrToDateDef(DialogText(dialog, "pDataFinal"), TDateTime(0));
  scope.Establishments = DialogText(dialog, "pCodigoEstab");
  scope.EstablishmentsLabel = label("pCodigoEstab");
  scope.Cfops = DialogText(dialog, "pCodigoCFOP");
  scope.CfopsLabel = label("pCodigoCFOP");
  scope.Movements = DialogText(dialog, "pTipoMovimento");
  return scope;
}

void CheckPeriodDatesFor(IConnection& connection, const TRunScope& scope,
                         const std::string& database) {
  const std::vector<TBookFinding> findings = OnDatabase(database, [&] {
    return CheckPeriodDates(connection, scope.Companies, scope.First, scope.Last);
  });
  if (findings.empty()) return;
  const TBookFinding& first = findings.front();
  Refuse(
      database,
      fmt::format(
          "{}: {}, por exemplo {}{}; o relatório não as contaria no período: grave as datas como "
          "aaaa-mm-dd (veja nrwhost check --db {} e docs/dados.md)",
          first.Subject, first.Problem, first.Examples.front(), MoreText(findings.size() - 1),
          ShownTarget(database)));
}

void CheckPeriodValuesFor(IConnection& connection, const TRunScope& scope,
                          const std::string& database, std::ostream& err) {
  JudgePeriodValues(OnDatabase(database,
                               [&] {
                                 return CheckPeriodValues(connection, scope.Companies, scope.First,
                                                          scope.Last, scope.TaxKind);
                               }),
                    database, err);
}

bool TaxRowsReadWhole(const TRunScope& scope) {
  return ParseSelection(scope.Establishments).empty() && ParseSelection(scope.Cfops).empty() &&
         ContainsText(scope.Movements, "1") == ContainsText(scope.Movements, "2");
}

void JudgePeriodValues(const std::vector<TBookFinding>& all, const std::string& database,
                       std::ostream& err) {
  std::vector<TBookFinding> findings;
  std::vector<TBookFinding> warnings;
  for (const TBookFinding& finding : all) {
    (finding.WarnOnly ? warnings : findings).push_back(finding);
  }
  if (findings.empty()) {
    for (const TBookFinding& warning : warnings) Warn(err, warning.Text());
    return;
  }
  Refuse(database, fmt::format("{}{}; o relatório não os imprimiria como são: corrija-os no livro "
                               "(veja nrwhost check --db {})",
                               findings.front().Text(), MoreText(findings.size() - 1),
                               ShownTarget(database)));
}

void WarnAboutTheRun(IConnection& connection, const std::string& database, const TRunScope& scope,
                     std::ostream& err) {
  for (const TBookFinding& finding : OnDatabase(database, [&] {
         return CheckUnprintedComplementary(connection, scope.Companies, scope.First, scope.Last);
       })) {
    Warn(err, finding.Text());
  }
  if (!OnDatabase(database, [&] {
        return EstablishmentsMatch(connection, scope.Companies,
                                   ParseSelection(scope.Establishments));
      })) {
    Warn(err, fmt::format("{}: {}: nenhum estabelecimento das empresas selecionadas tem esse "
                          "código (ESTAB); elas saem sem movimento",
                          scope.EstablishmentsLabel, scope.Establishments));
  }
  if (!OnDatabase(database, [&] { return TaxKindUsed(connection, scope.TaxKind); })) {
    Warn(err, fmt::format("pImposto={} ({}): nenhuma linha de imposto do livro é desse tipo; as "
                          "empresas saem sem movimento",
                          scope.TaxKind, scope.TaxText));
  }
  if (!OnDatabase(database, [&] { return CfopsMatch(connection, ParseSelection(scope.Cfops)); })) {
    Warn(err, fmt::format("{}: {}: nenhum CFOP da tabela CFOP corresponde à seleção; as "
                          "empresas saem sem movimento",
                          scope.CfopsLabel, scope.Cfops));
  }
}

}  // namespace nrw::nrwhost
