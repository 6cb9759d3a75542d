// `nrwhost reconcile`: checks a book against the EFD ICMS/IPI files it came from. For each file
// the report is printed through the plug-in (detailed layout, the file's company, establishment
// and period, tax ICMS) and its figures per movement, CFOP and rate are compared with the
// file's own analytic records, and the period's ICMS with E110 (book/reconciliation.h). A table
// in Portuguese lists every figure with the report's, the file's and the difference; --out
// writes it as CSV or xlsx too.
//
// True when every figure agrees (status 0), false when any differs (status 1). Failures (EUsage,
// status 2): no --db, no file, a malformed file, a company the book does not have; a report that
// fails: EReportFailed.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace nrw::nrwhost {

struct TReconcileOptions {
  std::string Database;
  std::vector<std::string> Files;
  std::string Company;  // when two companies of the book share the file's CNPJ root
  std::string Output;   // .csv or .xlsx; empty: none
  std::string Plugin;
  std::string Template;
};

bool RunReconcile(const TReconcileOptions& options, std::ostream& out, std::ostream& err);

}  // namespace nrw::nrwhost
