// `nrwhost demo`: writes the demo database (see demo/demo_database.h) with the given number of
// tax rows and seed. An existing file is kept unless --force; the database is built in a
// temporary file of the same folder and renamed into place, so a failed run leaves neither a
// half-written database nor a changed earlier one. A server database must hold none of the
// tables; it is written in one transaction (COPY), so a failed run leaves it as it was.
#pragma once

#include <ostream>
#include <string>

namespace nrw::nrwhost {

struct TDemoCommandOptions {
  std::string Database;
  std::string Rows = "20000";   // tax rows over all companies; a whole number >= 0
  std::string Seed = "1";       // a whole number >= 0
  std::string Companies = "3";  // a whole number from 1 to 9999
  bool Force = false;
};

void RunDemo(const TDemoCommandOptions& options, std::ostream& out);

}  // namespace nrw::nrwhost
