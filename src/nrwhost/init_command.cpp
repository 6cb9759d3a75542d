#include "nrwhost/init_command.h"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "nrw/book/schema.h"
#include "nrw/book/sharded_book.h"
#include "nrw/data/connection.h"
#include "nrwhost/data_servers.h"
#include "nrwhost/database_target.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {
namespace {

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

void CreateSchemaIn(const TInitOptions& options) {
  const auto connection = OpenConnection(options.Database, false);
  try {
    CheckNoSchemaTables(*connection);
  } catch (const EDatabaseError& error) {
    throw EUsage(error.what());
  }
  TSchemaLayout layout{.Partitioned = options.Partitioned};
  std::optional<TDataServerTables> data_servers;
  if (!options.DataServers.empty()) {
    data_servers.emplace(PrepareDataServers(options.DataServers));
    layout.DataServers = data_servers->Servers();
  }
  CreateSchema(*connection, layout);
  if (data_servers) data_servers->Keep();
}

}  // namespace

void RunInit(const TInitOptions& options, std::ostream& out) {
  if (options.Database.empty()) throw EUsage("indique o banco de dados com --db");
  const bool server = IsServerUrl(options.Database);
  if (options.Partitioned && !server) {
    throw EUsage(fmt::format(
        "--partitioned: o particionamento por empresa só existe no PostgreSQL ({} é um arquivo "
        "SQLite)",
        options.Database));
  }
  CheckDataServers(options.Partitioned, options.DataServers);
  const bool new_file = !server && !FileExists(options.Database);
  try {
    OnDatabase(options.Database, [&] { CreateSchemaIn(options); });
  } catch (...) {
    std::error_code error;
    if (new_file) std::filesystem::remove(options.Database, error);
    throw;
  }
  out << fmt::format("Banco de dados criado em {} ({} tabelas{}{}).\n",
                     ShownTarget(options.Database), SchemaTables().size(),
                     options.Partitioned ? ", documentos e impostos particionados por empresa" : "",
                     DataServersText(options.DataServers));
}

}  // namespace nrw::nrwhost
