// What `run` checks in the book before the report starts, so that a book the report cannot read
// is refused with the problem in the user's words instead of an SQL error, and a report that
// would print less than asked says so.
//
// Refused (EUsage, one line, pointing to `nrwhost check`):
//   - a database without any of the report's tables: create them with `nrwhost init`;
//   - a table or column missing, or declared with a type the report cannot use
//     ("LCTOFISSAI: falta a coluna SERIENF");
//   - dates of the selected companies' documents and complementary entries that fall within
//     the period but are stored with a time part or as dd/mm/aaaa text, or that cannot be read
//     as dates at all. The report compares dates as stored: such rows would drop out of its
//     totals without a word, and a fiscal total that is silently short is worse than none;
//   - tax rows (of the kind the run reads) and complementary entries of the period with a CFOP
//     of neither 4 nor 7 digits,
//     or an amount or rate that is infinite or beyond 10 trillion (a unit error of an export).
//     A negative amount is printed as it is: returns and reversals are entered that way.
// Warned about on `err` ("nrwhost: aviso: ..."), the run goes on:
//   - tax rows (of the kind the run reads) of the period without operation: the report shows
//     them under no operation, and its break by operation leaves them out of the totals;
//   - complementary entries of the period whose observation code is not registered (they do
//     not print);
//   - an establishment or CFOP selection that matches nothing registered, or a tax kind no tax
//     row of the book has (every company then prints "Sem movimento no período").
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "nrw/book/book_check.h"
#include "nrw/report/report_template.h"
#include "nrw/rtl/date_time.h"
#include "nrw/services/filter_interval.h"

namespace nrw {
class IConnection;
class TnpqPowerParam;
}  // namespace nrw

namespace nrw::nrwhost {

void CheckBookStructureFor(IConnection& connection, const std::string& database);

struct TRunScope {
  std::vector<TCodeInterval> Companies;  // empty: every company
  TDateTime First;
  TDateTime Last;
  int64_t TaxKind = 0;  // the tax rows read: of this kind only, or of every kind (0)
  std::string TaxText;  // the kind as the header names it
  // The dialog's selections of establishments and CFOPs, each with its field's caption.
  std::string Establishments;
  std::string EstablishmentsLabel;
  std::string Cfops;
  std::string CfopsLabel;
  std::string Movements;  // the dialog's pTipoMovimento: "1" entries, "2" exits, both or neither
};

// The period and the selections are read from the dialog (values it has accepted), the fields'
// captions from the template: the scope is all the checks read, so that they can run on a thread
// of their own while the report prints.
TRunScope RunScopeOf(const std::vector<int64_t>& companies,
                     const report::TReportTemplate& report_template, TnpqPowerParam& dialog);

void CheckPeriodDatesFor(IConnection& connection, const TRunScope& scope,
                         const std::string& database);
void CheckPeriodValuesFor(IConnection& connection, const TRunScope& scope,
                          const std::string& database, std::ostream& err);
// The verdict of CheckPeriodValuesFor on its findings (JoinPeriodValues): the run refused on the
// first that is no warning, else the warnings written.
void JudgePeriodValues(const std::vector<TBookFinding>& all, const std::string& database,
                       std::ostream& err);
// Whether the report reads every tax row the value check reads: no establishment or CFOP
// selection, both movements (then they may be judged on its read: TTaxRowWatch).
bool TaxRowsReadWhole(const TRunScope& scope);
void WarnAboutTheRun(IConnection& connection, const std::string& database, const TRunScope& scope,
                     std::ostream& err);

}  // namespace nrw::nrwhost
