// `nrwhost reconcile`: checks a book against the EFD ICMS/IPI files and NF-e XML it came from,
// files and folders as `import` takes them (fiscal_files.h). For each EFD file, and for the
// invoices of each own establishment and month, the report is printed through the plug-in
// (detailed layout, the company, establishment and period of the file or of the invoices, tax
// ICMS) and its figures per movement, CFOP and rate are compared with the file's own analytic
// records or the invoices' items grouped as the import groups them, and, for an EFD, the
// period's ICMS with E110 (book/reconciliation.h). A table in Portuguese lists every figure with
// the report's, the file's and the difference; --out writes it as CSV or xlsx too.
//
// True when every figure agrees (status 0), false when any differs (status 1). Failures (EUsage,
// status 2): no --db, no file, a malformed file, an invoice of no own establishment, a company
// the book does not have, a template whose dialog cannot choose the tax (it would print every
// kind summed); a report that fails: EReportFailed.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace nrw::nrwhost {

struct TReconcileOptions {
  std::string Database;
  std::vector<std::string> Files;  // files and folders
  std::string Company;             // when two companies of the book share the file's CNPJ root
  std::string Cnpjs;    // the own establishments of NF-e, comma-separated; empty: the book's
  std::string CfopMap;  // as the import's: the issuer's CFOP -> own CFOP for others' NF-e
  std::string Output;   // .csv or .xlsx; empty: none
  std::string Plugin;
  std::string Template;
};

bool RunReconcile(const TReconcileOptions& options, std::ostream& out, std::ostream& err);

}  // namespace nrw::nrwhost
