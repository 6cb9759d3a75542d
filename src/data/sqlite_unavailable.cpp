// Where the platform is built without SQLite (Windows), a file path names no database it can
// open: the message says how to reach the file through ODBC instead.
#include <fmt/format.h>

#include "nrw/data/sqlite_connection.h"
#include "nrw/rtl/exceptions.h"

namespace nrw {

std::unique_ptr<IConnection> OpenSQLiteDatabase(std::string path, bool /*read_only*/) {
  throw EDatabaseError(
      fmt::format("Esta versão lê o banco de dados somente por ODBC: em vez de '{}', use --db "
                  "\"odbc:DRIVER={{SQLite3 ODBC Driver}};Database={}\" ou --db odbc:DSN=nome",
                  path, path));
}

bool SQLiteAvailable() {
  return false;
}

}  // namespace nrw
