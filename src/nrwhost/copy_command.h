// `nrwhost copy`: copies the books of a SQLite file into an empty PostgreSQL database with COPY,
// in one transaction (data/book_copy.h): every table, then the indexes. --partitioned creates the
// document and tax-row tables partitioned by company. Prints one line per table as it is copied
// and a closing line with the tax rows and the time taken.
//
// Failures: a missing or foreign file, a target that is no server URL or holds a password, or a
// target that already holds the tables: EUsage; a server that fails: EReportFailed. Either way
// the server keeps nothing of the copy.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace nrw::nrwhost {

struct TCopyOptions {
  std::string From;  // a SQLite file
  std::string To;    // a postgresql:// URL
  bool Partitioned = false;
  std::vector<std::string> DataServers;  // postgresql:// URLs (data_servers.h)
};

void RunCopy(const TCopyOptions& options, std::ostream& out);

}  // namespace nrw::nrwhost
