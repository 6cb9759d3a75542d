// CopyBook: the books of a database (every table of the schema) copied into an empty PostgreSQL
// database, in one transaction: the tables are created (common or partitioned layout), filled with
// COPY in the source's row order, then indexed and analysed; on any failure the server keeps
// nothing. A target that already holds any table of the schema is refused (CheckNoSchemaTables).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nrw/book/schema.h"
#include "nrw/rtl/export.h"

namespace nrw {

class IConnection;
class TPostgreSQLConnection;

struct NRW_API TCopiedTable {
  std::string Table;
  int64_t Rows = 0;
  double Seconds = 0;  // reading the source and COPY into the server
};

struct NRW_API TCopySummary {
  std::vector<TCopiedTable> Tables;  // in the schema's order
  int64_t TaxRows = 0;               // of both tax-row tables
  double TaxRowSeconds = 0;          // the COPY of both tax-row tables
  double Seconds = 0;                // the whole copy, indexes and statistics included
};

// Called after each table with the table just copied (progress for long copies).
using TCopyProgress = std::function<void(const TCopiedTable&)>;

NRW_API TCopySummary CopyBook(IConnection& source, TPostgreSQLConnection& target,
                              const TSchemaLayout& layout = {}, const TCopyProgress& progress = {});

}  // namespace nrw
