#include "support/odbc_sources.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "support/pg_test_server.h"
#include "support/scratch_dir.h"

namespace nrw::test_support {
namespace {

// Where Debian puts an ODBC driver (`file`, of the package `package`), per architecture.
std::filesystem::path DriverFile(const char* file, const char* package) {
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
                             "/usr/lib/odbc", "/usr/local/lib/odbc"}) {
    const std::filesystem::path path = std::filesystem::path(folder) / file;
    if (std::filesystem::exists(path)) return path;
  }
  throw std::runtime_error(std::string(file) + " not found: run make bootstrap (" + package + ")");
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
        << "[" << kSqliteOdbcDriver << "]\nDescription=SQLite3 ODBC (tests)\nDriver="
        << DriverFile("libsqlite3odbc.so", "libsqliteodbc").string() << "\n\n["
        << kPostgresOdbcDriver << "]\nDescription=PostgreSQL ODBC (tests)\nDriver="
        << DriverFile("psqlodbcw.so", "odbc-postgresql").string() << "\n";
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
