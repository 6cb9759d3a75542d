// `nrwhost init`: creates an empty input database with the schema (every table and index, in
// one transaction). A SQLite file is created when missing; a file init created is removed
// again when the schema cannot be written. A database that already holds any of the tables is
// the user's mistake: EUsage naming them, and nothing is changed. --partitioned (PostgreSQL
// only) creates the document and tax-row tables partitioned by company (schema.h); with
// --data-server URL (repeated) the partitions are foreign tables of those servers, one each,
// and their tables are created there (sharded_book.h).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace nrw::nrwhost {

struct TInitOptions {
  std::string Database;
  bool Partitioned = false;
  std::vector<std::string> DataServers;
};

void RunInit(const TInitOptions& options, std::ostream& out);

}  // namespace nrw::nrwhost
