#include "nrwhost/init_command.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "data/connection.h"
#include "nrwhost/database_target.h"
#include "nrwhost/host_errors.h"
#include "services/schema.h"

namespace nrw::nrwhost {
namespace {

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

void CreateSchemaIn(const std::string& target) {
  const auto connection = OpenConnection(target, false);
  CreateSchema(*connection);
}

}  // namespace

void RunInit(const TInitOptions& options, std::ostream& out) {
  if (options.Database.empty()) throw EUsage("indique o banco de dados com --db");
  const bool new_file = !IsServerUrl(options.Database) && !FileExists(options.Database);
  try {
    AsUsage([&] { CreateSchemaIn(options.Database); });
  } catch (...) {
    std::error_code error;
    if (new_file) std::filesystem::remove(options.Database, error);
    throw;
  }
  out << fmt::format("Banco de dados criado em {} ({} tabelas).\n", options.Database,
                     SchemaTables().size());
}

}  // namespace nrw::nrwhost
