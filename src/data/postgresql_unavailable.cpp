// Where the platform is built without libpq (Windows), a server URL names no database it can open:
// the message says how to reach the server through ODBC instead.
#include <fmt/format.h>

#include "nrw/data/postgresql_connection.h"
#include "nrw/data/server_url.h"
#include "nrw/rtl/exceptions.h"

namespace nrw {

std::unique_ptr<IConnection> OpenPostgreSQLDatabase(std::string url, bool /*read_only*/) {
  throw EDatabaseError(fmt::format(
      "Esta versão lê o banco de dados somente por ODBC: em vez de '{}', use --db "
      "\"odbc:DRIVER={{PostgreSQL Unicode}};Server=...;Database=...\" ou --db odbc:DSN=nome",
      RedactServerUrl(url)));
}

std::unique_ptr<IConnection> OpenPostgreSQLSnapshot(std::string url,
                                                    const TSharedSnapshot& /*shared*/) {
  return OpenPostgreSQLDatabase(std::move(url), true);
}

std::string TPostgreSQLConnection::Host() const {
  return {};
}

std::string TPostgreSQLConnection::Port() const {
  return {};
}

bool CancelRunningServerStatement() noexcept {
  return false;
}

TPostgreSQLConnection* AsPostgreSQL(IConnection& /*connection*/) {
  return nullptr;
}

}  // namespace nrw
