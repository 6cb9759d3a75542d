// schema.sql is compiled in at build time (schema_sql.inc), so an installed host needs no file.

#include "services/schema.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "data/connection.h"
#include "host/exceptions.h"

namespace nrw {

namespace {

constexpr std::string_view kSchemaSql =
#include "schema_sql.inc"
    ;

}  // namespace

std::string_view SchemaSQL() {
  return kSchemaSql;
}

std::vector<std::string> SchemaTables() {
  // Each table statement starts a line with "CREATE TABLE <name> (".
  constexpr std::string_view kCreate = "\nCREATE TABLE ";
  std::vector<std::string> tables;
  size_t pos = kSchemaSql.find(kCreate);
  while (pos != std::string_view::npos) {
    const size_t start = pos + kCreate.size();
    const size_t end = kSchemaSql.find_first_of(" (", start);
    tables.emplace_back(kSchemaSql.substr(start, end - start));
    pos = kSchemaSql.find(kCreate, end);
  }
  return tables;
}

void CreateSchema(IConnection& connection) {
  std::vector<std::string> existing;
  for (const auto& table : SchemaTables()) {
    if (connection.TableExists(table)) existing.push_back(table);
  }
  if (!existing.empty()) {
    throw EDatabaseError(fmt::format(
        "O banco de dados {} já contém as tabelas {}: o esquema só é criado num banco vazio.",
        connection.Target(), fmt::join(existing, ", ")));
  }
  TTransaction transaction(connection);
  connection.ExecuteScript(SchemaSQL());
  transaction.Commit();
}

}  // namespace nrw
