// The demo database: a realistic input database for trying the reports (`nrwhost demo`).
//
// Three companies (or as many as asked for) with two to four establishments each in several
// states; persons in every state and abroad ("EX"); entry and exit documents from January to June
// 2026 with one or more tax rows each (ICMS, IPI, ICMS-ST at the usual rates 0, 4, 7, 12, 17, 18,
// 25), the published CFOP codes with their descriptions plus some 7-digit breakdowns, fiscal
// operations, and complementary entries with their observation codes. Entries use CFOPs
// 1xxx/2xxx/3xxx and exits 5xxx/6xxx/7xxx, by whether the other party is in the establishment's
// state, in another state or abroad.
//
// The content depends only on the options: the same rows and seed give the same database.
#pragma once

#include <cstdint>
#include <string>

namespace nrw {
class IConnection;
}

namespace nrw::demo {

struct TDemoOptions {
  int64_t Rows = 20000;  // tax rows over all companies and both movements
  uint64_t Seed = 1;
  // The three companies share the rows 50/30/20. Any other count gives every company an equal
  // share; companies past the third repeat the first three's establishments under codes,
  // names and CNPJ roots of their own.
  int Companies = 3;
};

struct TDemoSummary {
  int64_t TaxRows = 0;
  int64_t Documents = 0;
  int64_t ComplementaryRows = 0;
};

// Creates the schema in the (new or empty) database and fills it, in one transaction. A
// PostgreSQL server gets the same rows through a temporary SQLite file and COPY (book_copy.h).
TDemoSummary GerarBancoDemo(IConnection& connection, const TDemoOptions& options = {});
// The same into a SQLite file, created when missing.
TDemoSummary GerarBancoDemo(const std::string& path, const TDemoOptions& options = {});

}  // namespace nrw::demo
