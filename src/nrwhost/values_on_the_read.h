// TValuesOnTheRead: the period's value check of a one-process run whose report reads every tax
// row the check reads (TaxRowsReadWhole): the tax rows are judged as the data provider reads
// them for the print (a TTaxRowWatch set for the run's lifetime of this object), so that they
// are not read a second time; the complementary entries, which the provider does not read, are
// checked beside the print (CheckEntries, on the checks' thread).
//
// Judge, once the print has ended or failed, gives the verdict CheckPeriodValuesFor gives: the
// run refused on the first finding that is no warning, else the warnings written, then what
// the other checks said (Later(): held so that it follows them, as when the checks ran first).
// Where the reads did not cover the check (the print failed half-way, the report left a company
// or a movement unread) the tax rows are checked in SQL on the checks' reader, the run's moment.
#pragma once

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "nrw/book/book_check.h"
#include "nrwhost/run_checks.h"

namespace nrw {
class IConnection;
class TTaxRowWatch;
}  // namespace nrw

namespace nrw::nrwhost {

class TChecksBeside;

class TValuesOnTheRead {
 public:
  TValuesOnTheRead(const TRunScope& scope, const std::vector<int64_t>& companies,
                   std::string database);
  ~TValuesOnTheRead();  // the watch unset
  TValuesOnTheRead(const TValuesOnTheRead&) = delete;
  TValuesOnTheRead& operator=(const TValuesOnTheRead&) = delete;

  void CheckEntries(IConnection& connection);
  std::ostream& Later() { return later_; }
  void Judge(TChecksBeside& beside, std::ostream& err);

 private:
  TRunScope scope_;
  std::string database_;
  std::shared_ptr<TTaxRowWatch> watch_;
  TMovementFindings entries_;
  std::ostringstream later_;
  bool judged_ = false;
};

}  // namespace nrw::nrwhost
