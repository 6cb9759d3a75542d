#include "support/odbc_sources.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "support/pg_test_server.h"
#include "support/scratch_dir.h"

namespace nrw::test_support {
namespace {

// Where Debian's libsqliteodbc puts the driver, per architecture.
std::filesystem::path SqliteOdbcDriverFile() {
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
                             "/usr/lib/odbc", "/usr/local/lib/odbc"}) {
    const std::filesystem::path file = std::filesystem::path(folder) / "libsqlite3odbc.so";
    if (std::filesystem::exists(file)) return file;
  }
  throw std::runtime_error("libsqlite3odbc.so not found: run make bootstrap (libsqliteodbc)");
}

// Where Debian's odbc-postgresql puts its Unicode driver.
std::filesystem::path PostgresOdbcDriverFile() {
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
                             "/usr/lib/odbc", "/usr/local/lib/odbc"}) {
    const std::filesystem::path file = std::filesystem::path(folder) / "psqlodbcw.so";
    if (std::filesystem::exists(file)) return file;
  }
  throw std::runtime_error("psqlodbcw.so not found: run make bootstrap (odbc-postgresql)");
}

// The SQLite driver reads a data source's odbc.ini entries through libodbcinst, which it opens
// with dlopen at each connection and closes at the end; libodbcinst keeps what it read in a cache
// of its own, which no pointer reaches once the library is unmapped, and LeakSanitizer reports it
// (with a stack cut at the unmapped library, so no suppression can name it). Kept loaded for the
// test program, the cache stays reachable: the driver's own bounded cache, not a leak of ours.
void KeepOdbcInstallerLoaded() {
  dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
}

struct TOdbcConfig {
  ScratchDir folder;

  TOdbcConfig() {
    KeepOdbcInstallerLoaded();
    std::ofstream(folder / "odbcinst.ini")
        << "[" << kSqliteOdbcDriver
        << "]\nDescription=SQLite3 ODBC (tests)\nDriver=" << SqliteOdbcDriverFile().string()
        << "\n\n[" << kPostgresOdbcDriver
        << "]\nDescription=PostgreSQL ODBC (tests)\nDriver=" << PostgresOdbcDriverFile().string()
        << "\n";
    std::ofstream(folder / "odbc.ini");
    // The driver manager reads both from here: system and user data sources alike.
    ::setenv("ODBCSYSINI", folder.Path().c_str(), 1);
    ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
    ::setenv("ODBCINI", (folder / "odbc.ini").c_str(), 1);
  }
};

TOdbcConfig& Config() {
  static TOdbcConfig config;
  return config;
}

}  // namespace

const std::filesystem::path& OdbcConfigFolder() {
  return Config().folder.Path();
}

std::string SqliteOdbcTarget(const std::filesystem::path& database) {
  Config();
  return std::string("odbc:DRIVER={") + kSqliteOdbcDriver + "};Database=" + database.string();
}

std::string PostgresOdbcTarget(const std::string& database, const std::string& user) {
  Config();
  const PgTestServer& server = PgTestServer::Instance();
  return std::string("odbc:DRIVER={") + kPostgresOdbcDriver + "};Servername=" + server.SocketDir() +
         ";Port=" + std::to_string(server.Port()) + ";Database=" + database + ";Username=" + user;
}

std::string SqliteOdbcDsn(const std::string& name, const std::filesystem::path& database) {
  std::ofstream(Config().folder / "odbc.ini", std::ios::app)
      << "[" << name << "]\nDriver=" << kSqliteOdbcDriver << "\nDatabase=" << database.string()
      << "\n";
  return "odbc:DSN=" + name;
}

}  // namespace nrw::test_support
