// `nrwhost check`: checks a fiscal book against what the report reads (services/book_check.h)
// and says, in Portuguese, what it found: the tables and columns first, then the data, each
// finding with its count and a few examples. The book is fit when nothing was found.
//
// The database is opened read only: the check changes nothing. A database that cannot be
// opened is a usage error (EUsage).
#pragma once

#include <ostream>
#include <string>

namespace nrw::nrwhost {

struct TCheckOptions {
  std::string Database;
};

// True when the book is fit for the report (exit status 0; 1 otherwise).
bool RunCheck(const TCheckOptions& options, std::ostream& out);

}  // namespace nrw::nrwhost
