#include "nrwhost/values_on_the_read.h"

#include <utility>

#include "nrw/book/tax_row_watch.h"
#include "nrwhost/checks_beside.h"
#include "nrwhost/database_target.h"

namespace nrw::nrwhost {

TValuesOnTheRead::TValuesOnTheRead(const TRunScope& scope, const std::vector<int64_t>& companies,
                                   std::string database)
    : scope_(scope),
      database_(std::move(database)),
      watch_(std::make_shared<TTaxRowWatch>(companies, scope.First, scope.Last, scope.TaxKind)) {
  SetTaxRowWatch(watch_);
}

TValuesOnTheRead::~TValuesOnTheRead() {
  SetTaxRowWatch(nullptr);
}

void TValuesOnTheRead::CheckEntries(IConnection& connection) {
  entries_ = OnDatabase(database_, [&] {
    return CheckPeriodEntryValues(connection, scope_.Companies, scope_.First, scope_.Last);
  });
}

void TValuesOnTheRead::Judge(TChecksBeside& beside, std::ostream& err) {
  if (judged_) return;
  judged_ = true;
  TMovementFindings tax_rows;
  beside.OnReader([&](IConnection& reader) {
    tax_rows = OnDatabase(database_, [&] {
      return watch_->Covers() ? TaxRowValueFindings(*watch_, reader, scope_.Companies, scope_.First,
                                                    scope_.Last, scope_.TaxKind)
                              : CheckPeriodTaxRowValues(reader, scope_.Companies, scope_.First,
                                                        scope_.Last, scope_.TaxKind);
    });
  });
  JudgePeriodValues(JoinPeriodValues(std::move(tax_rows), std::move(entries_)), database_, err);
  err << later_.str();
}

}  // namespace nrw::nrwhost
