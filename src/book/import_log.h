// The record of what was imported (table IMPORTACAO): one row per file, with its digest, its
// company, establishment and period, the key ranges of the documents it wrote and its counts.
// It is what refuses a second import of the same establishment and period and what --replace
// uses to remove the rows of the first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nrw/book/efd_record.h"

namespace nrw {
class IConnection;
}

namespace nrw::book {

class TBookWriter;

struct TImportRecord {
  int64_t Id = 0;
  std::string Kind;  // "EFD" or "NFE"
  std::string File;
  std::string Digest;
  int Company = 0;
  int Establishment = 0;
  TCivilDay First;
  TCivilDay Last;
  std::optional<int64_t> EntryFirst, EntryLast, ExitFirst, ExitLast;
  int64_t Documents = 0;
  int64_t TaxRows = 0;
  int64_t Participants = 0;
  int64_t Complementary = 0;
};

// The import of the same kind, company, establishment and period, if the book has one.
std::optional<TImportRecord> FindImport(IConnection& connection, std::string_view kind, int company,
                                        int establishment, const TCivilDay& first,
                                        const TCivilDay& last);
// Removes the documents the import wrote (through the writer, of the same company) and its row.
void RemoveImport(IConnection& connection, TBookWriter& writer, const TImportRecord& record);
// Adds the row; returns the new Id it was given.
int64_t RecordImport(IConnection& connection, const TImportRecord& record);

}  // namespace nrw::book
