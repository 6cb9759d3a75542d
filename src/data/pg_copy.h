// TPgCopyIn: rows loaded into one table of a PostgreSQL server with COPY ... FROM STDIN (text
// format), the server's fast path for bulk loading: values are escaped here, sent in large
// blocks, and parsed by the server by the column types of the table.
//
// Values of a row are added in the order of the columns given; EndRow ends the row. Finish ends
// the COPY and returns the rows the server took; a COPY destroyed without Finish is aborted, so
// the server keeps none of its rows. While it is open, the connection runs nothing else. Table and
// column names must be plain identifiers (letters, digits, _): anything else is refused before
// it reaches the statement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nrw {

class TPostgreSQLConnection;

class TPgCopyIn {
 public:
  // `freeze`: the table was created in the current transaction, so its rows may be written
  // frozen (COPY FREEZE: no later rewrite of every page by the first reads or vacuum).
  TPgCopyIn(TPostgreSQLConnection& connection, std::string_view table,
            const std::vector<std::string>& columns, bool freeze = false);
  ~TPgCopyIn();
  TPgCopyIn(const TPgCopyIn&) = delete;
  TPgCopyIn& operator=(const TPgCopyIn&) = delete;

  void AddNull();
  void AddInt64(int64_t value);
  void AddDouble(double value);
  void AddText(std::string_view value);
  void EndRow();
  int64_t Finish();

 private:
  void Separate();
  void Flush();

  TPostgreSQLConnection& connection_;
  std::string table_;
  std::string buffer_;
  bool row_started_ = false;
  bool open_ = true;
  int64_t rows_ = 0;
};

}  // namespace nrw
