// Test support of the host data services: throw-away database files, a small fiscal database
// with known totals on every back end, and dataset rows as text for comparisons.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nrw/book/schema.h"
#include "nrw/data/connection.h"
#include "nrw/data/dataset.h"
#include "support/scratch_dir.h"

namespace nrw::test_support {

// A fresh directory under the system's temporary directory, removed with its files at the end.
using TTempDir = ScratchDir;

// Writes the fiscal fixture: company 1 with establishments 1 (SP), 2 (MG), 3 (RJ), persons in
// SP (1), MG (2) and abroad (3, EX), and in January 2026:
//   entries  10 (estab 1, 01/01, person 2): 2102 op 2, ICMS 12% 1000/1000/120, IPI 4% 1000/1000/40
//            11 (estab 2, 31/01, person 1): 2102 op 2, ICMS 12% 500/500/60
//            12 (estab 1, 01/02, outside the period): 1102 op 2, 700/700/126
//   exits    10 (estab 1, 15/01, person 1): 5102001 op 1 18% 200/200/36, 5102002 op 1 18%
//               300/300/54
//            20 (estab 3, 20/01, person 3): 5405 op 1 0% 100/0/0
//            21 (estab 1, 10/01, person 2): 6102 op 1 12% 1000/1000/120, 7% 1000/500/35
//            22 (estab 1, 31/12/2025, outside the period): 5102 op 1 18% 50/50/9
// complementary entries (observation codes 1 and 2) of entry 10 and exits 10, 20 and 22, and
// company 2 with one exit 10 (estab 1, 15/01): 5102 op 1 18% 999/999/179.82.
void WriteFiscalFixture(IConnection& connection, const TSchemaLayout& layout = {});

// Where a test's database lives: a SQLite file, or a database of the test PostgreSQL server in
// the common or the partitioned layout.
enum class TBackend { SQLite, PostgreSQL, PostgreSQLPartitioned };
std::string BackendName(TBackend backend);
inline const std::vector<TBackend> kAllBackends = {TBackend::SQLite, TBackend::PostgreSQL,
                                                   TBackend::PostgreSQLPartitioned};

// A database of the back end written once by `write` (given a read-write connection and the
// layout it must create the schema in) and reused: a file kept for the test program, or a
// database of the server shared by every test program. `name` identifies the content. Returns
// the path or URL to open.
std::string FixtureDatabase(TBackend backend, const std::string& name,
                            const std::function<void(IConnection&, const TSchemaLayout&)>& write);

// Every row of the dataset as "v1|v2|...", values as text, sorted.
std::vector<std::string> RowsAsText(TDataSet& dataset);
std::vector<std::string> FieldNames(const TDataSet& dataset);

}  // namespace nrw::test_support
