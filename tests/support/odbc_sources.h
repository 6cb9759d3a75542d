// ODBC data sources for tests: SQLite files reached through the SQLite ODBC driver, and
// databases of the test PostgreSQL server through the PostgreSQL ODBC driver, registered in a
// throw-away odbcinst.ini (ODBCSYSINI points the driver manager at it; nothing of the
// system's ODBC configuration is read or changed).
#pragma once

#include <filesystem>
#include <string>

namespace nrw::test_support {

// The driver's name in the throw-away registry.
inline constexpr const char* kSqliteOdbcDriver = "SQLite3 ODBC";

inline constexpr const char* kPostgresOdbcDriver = "PostgreSQL Unicode";

// Registers the drivers (once per process) and returns "odbc:DRIVER={SQLite3 ODBC};Database=…"
// for the file.
std::string SqliteOdbcTarget(const std::filesystem::path& database);

// "odbc:DRIVER={PostgreSQL Unicode};Servername=<socket folder>;Port=…;Database=…;Username=…"
// for a database of the test server (Debian's odbc-postgresql, psqlodbcw.so).
std::string PostgresOdbcTarget(const std::string& database, const std::string& user = "nrw_admin");

// A data source name for the file, in the same throw-away configuration (odbc.ini beside the
// odbcinst.ini); returns "odbc:DSN=<name>".
std::string SqliteOdbcDsn(const std::string& name, const std::filesystem::path& database);

// The folder of the throw-away odbcinst.ini and odbc.ini.
const std::filesystem::path& OdbcConfigFolder();

}  // namespace nrw::test_support
