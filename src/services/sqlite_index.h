// The indexes of an SQLite file that a statement can name (INDEXED BY) to get a plan that the
// query planner, without the book's statistics, would not choose by itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nrw {

class IConnection;

// An index of the table whose leading columns are these (names without regard to case), in
// SQLite's plain order of values (BINARY collation), as a quoted name for INDEXED BY; empty on
// another database, or when the table has none (a partial index does not count: it may lack
// rows).
std::string SQLiteIndexLeading(IConnection& connection, std::string_view table,
                               const std::vector<std::string>& columns);

}  // namespace nrw
