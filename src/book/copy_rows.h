// TCopyRows: the rows of one table that an import writes into a PostgreSQL server, kept until
// they are sent with COPY (data/pg_copy.h), the server's fast path, in one statement per batch.
// On a build without libpq (Windows) no connection takes COPY and the rows go by INSERT.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nrw {
class IConnection;
}

namespace nrw::book {

using TCopyValue = std::variant<std::monostate, int64_t, double, std::string>;

class TCopyRows {
 public:
  TCopyRows(std::string table, std::vector<std::string> columns);

  // One row, its values in the order of the columns.
  template <class... Values>
  void Add(Values&&... values) {
    (values_.emplace_back(std::forward<Values>(values)), ...);
    ++rows_;
  }
  size_t Rows() const { return rows_; }
  // Sends the rows kept and forgets them.
  void Flush(IConnection& connection);

 private:
  std::string table_;
  std::vector<std::string> columns_;
  std::vector<TCopyValue> values_;
  size_t rows_ = 0;
};

// Whether the connection is a PostgreSQL server that takes COPY.
bool TakesCopy(IConnection& connection);

}  // namespace nrw::book
