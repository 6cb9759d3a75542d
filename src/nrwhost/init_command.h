// `nrwhost init`: creates an empty input database with the schema (every table and index, in
// one transaction). A SQLite file is created when missing; a file init created is removed
// again when the schema cannot be written. A database that already holds any of the tables is
// the user's mistake: EUsage naming them, and nothing is changed. --partitioned (PostgreSQL
// only) creates the document and tax-row tables partitioned by company (schema.h).
#pragma once

#include <ostream>
#include <string>

namespace nrw::nrwhost {

struct TInitOptions {
  std::string Database;
  bool Partitioned = false;
};

void RunInit(const TInitOptions& options, std::ostream& out);

}  // namespace nrw::nrwhost
