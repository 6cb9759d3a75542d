// The ICMS figures an EFD ICMS/IPI file declares, read straight from its records for the
// reconciliation of the report with the file (nothing of the book is used).
//
// Per movement, CFOP and rate, the sums of the analytic records (C190, C590, D190, D590) of the
// documents that are not cancelled, denied or voided: VL_OPR, VL_BC_ICMS and VL_ICMS, and the
// accounting value the report's rule gives on those records (per document, CFOP and operation:
// the bases when any of its records there has a base, else their VL_OPR; docs/totals.md). A
// record's operation is the one the import gives it: the first COD_NAT among the C170 items of
// its CST, CFOP and rate, else none. E110's total debits and credits, and what its rule leaves
// out: the ICMS of documents with COD_SIT 01 or 07 (and, of exits, CFOP 5605, which the
// comparison takes from the report's own lines).
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nrw/book/efd_record.h"
#include "nrw/rtl/export.h"

namespace nrw::book {

struct NRW_API TFigureKey {
  int Movement = 0;  // 0 entries, 1 exits
  int Cfop = 0;
  int64_t Rate = 0;  // hundredths of a percent
  auto operator<=>(const TFigureKey&) const = default;
};

// Amounts in cents.
struct NRW_API TFigures {
  int64_t Value = 0;  // VL_OPR
  int64_t Base = 0;
  int64_t Tax = 0;
  int64_t Accounting = 0;
};

// One ICMS line of a document as the book holds it after the import.
struct NRW_API TDocumentLine {
  TFigureKey Key;
  std::string Operation;  // the file's code of the line's operation; empty: none named
  int64_t Value = 0, Base = 0, Tax = 0;
};

// Adds one document's lines to the sums, with the accounting value of the report's rule: per
// CFOP and operation of the document, the lines' bases when any of them has a base, else their
// values.
NRW_API void AddDocument(std::map<TFigureKey, TFigures>& sums,
                         const std::vector<TDocumentLine>& lines);

// The figures of one EFD file, or of the NF-e of one establishment and month (nfe_figures.h).
struct NRW_API TFileFigures {
  std::string Source = "EFD";  // or "NF-e"
  std::string Cnpj;
  int Establishment = 0;
  TCivilDay First;
  TCivilDay Last;
  int Documents = 0;  // of the NF-e
  std::map<TFigureKey, TFigures> Lines;
  // ICMS that E110 leaves out, per movement: documents issued late (COD_SIT 01, 07), their
  // exits' CFOP 5605 lines not counted here.
  int64_t LateTax[2] = {0, 0};
  std::optional<int64_t> Debits;   // E110 VL_TOT_DEBITOS
  std::optional<int64_t> Credits;  // E110 VL_TOT_CREDITOS
};

// Raises EImportError for a malformed file, as the import does.
NRW_API TFileFigures ReadEfdFigures(const std::filesystem::path& path, const std::string& name);

}  // namespace nrw::book
