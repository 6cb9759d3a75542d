// The comparison of the report printed for an EFD's establishment, period and tax ICMS with the
// file's own figures (efd_figures.h), figure by figure, to the cent.
//
// Per movement, CFOP and rate: the ICMS base and tax against the analytic records' sums, and
// the accounting value against the one the report's rule gives on the records (the file's
// VL_OPR shown beside it). Per period: the ICMS of the exits and of the entries, less what E110
// leaves out (CFOP 5605 of exits, the documents issued late), against E110's total debits and
// credits. A key that only one side has is compared with zero on the other.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nrw/book/efd_figures.h"
#include "nrw/rtl/export.h"

namespace nrw::book {

// The report's printed figures per movement, CFOP and rate (Value unused).
using TReportFigures = std::map<TFigureKey, TFigures>;

struct NRW_API TReconciliationRow {
  std::string Movement;  // "Entradas" or "Saídas"
  std::string Cfop;      // "5.102"; empty for the period's rows
  std::string Rate;      // "18,00"; empty for the period's rows
  std::string Figure;    // what is compared: "Base do ICMS", "ICMS", "Valor contábil", ...
  int64_t Report = 0;    // cents
  int64_t File = 0;
  std::optional<int64_t> FileValue;  // VL_OPR, beside the accounting value
  bool Agrees() const { return Report == File; }
};

NRW_API std::vector<TReconciliationRow> Reconcile(const TReportFigures& report,
                                                  const TFileFigures& file);

// "1.234,56" for 123456 cents.
NRW_API std::string FormatCents(int64_t cents);

}  // namespace nrw::book
