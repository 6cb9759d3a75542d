// The import of one EFD ICMS/IPI file into the book, in one transaction: the file is imported
// whole or not at all.
//
// 0000 gives the company (by the CNPJ's root) and the establishment (the CNPJ's branch number);
// 0150, 0400 and 0460 the participants, operations and observations; C100, C500, D100 and D500
// the documents, with their analytic records (C190, C590, D190, D590) as tax lines (ICMS, and
// ICMS-ST and IPI where the record carries them); C170 the operation and the IPI base of the
// lines its items match; C195/C197 the complementary entries, each under the tax line it
// belongs to. docs/importar.md says what each field becomes.
//
// A malformed file raises EImportError naming file, line, record and field; an establishment
// and period the book already holds raise EImportRefused unless `Replace`, which swaps the
// earlier import's documents for the file's in the same transaction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "nrw/book/efd_record.h"
#include "nrw/rtl/export.h"

namespace nrw {
class IConnection;
}

namespace nrw::book {

struct NRW_API TImportOptions {
  std::optional<int> Company;  // the company's code when the book has none for the CNPJ
  bool Replace = false;
  // Called now and then with the bytes read of the file and its size.
  std::function<void(uint64_t done, uint64_t total)> Progress;
};

struct NRW_API TImportSummary {
  std::string File;
  std::string Kind;  // "EFD" or "NFE"
  int Company = 0;
  int Establishment = 0;
  TCivilDay First;
  TCivilDay Last;
  int64_t Documents = 0;
  int64_t Cancelled = 0;  // of Documents: cancelled, denied or voided, without tax lines
  int64_t TaxRows = 0;
  int64_t Participants = 0;
  int64_t Operations = 0;
  int64_t Observations = 0;
  int64_t Complementary = 0;
  int64_t Unplaced = 0;  // complementary entries no tax line of their document takes
  int64_t Ignored = 0;   // analytic records of cancelled documents
  bool Replaced = false;
  std::string Note;  // what else the user should know of the file, or empty
};

// `name` is the file as messages show it.
NRW_API TImportSummary ImportEfd(IConnection& connection, const std::filesystem::path& path,
                                 const std::string& name, const TImportOptions& options);

}  // namespace nrw::book
