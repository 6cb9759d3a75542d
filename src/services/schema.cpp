// schema.sql is compiled in at build time (schema_sql.inc), so an installed host needs no file.

#include "services/schema.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "data/connection.h"
#include "host/exceptions.h"
#include "host/text.h"

namespace nrw {

namespace {

constexpr std::string_view kSchemaSql =
#include "schema_sql.inc"
    ;

constexpr std::string_view kPartitionComment = "/* PARTITION BY HASH (CODIGOEMPRESA) */";
constexpr std::string_view kPartitionClause = "PARTITION BY HASH (CODIGOEMPRESA)";

// The statements of the script without their comment lines, each without its ';'.
std::vector<std::string> Statements() {
  std::string text;
  std::string_view rest = kSchemaSql;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (!TrimView(line).starts_with("--")) {
      text.append(line);
      text.push_back('\n');
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  std::vector<std::string> statements;
  size_t start = 0;
  for (size_t semicolon = text.find(';'); semicolon != std::string::npos;
       semicolon = text.find(';', start)) {
    const std::string statement = Trim(std::string_view(text).substr(start, semicolon - start));
    if (!statement.empty()) statements.push_back(statement);
    start = semicolon + 1;
  }
  return statements;
}

std::string TableNameOf(std::string_view create_table) {
  constexpr std::string_view kCreate = "CREATE TABLE ";
  const size_t start = kCreate.size();
  return std::string(create_table.substr(start, create_table.find_first_of(" (", start) - start));
}

// The statement as the partitioned layout writes it: the clause, then the partitions.
std::string Partitioned(const std::string& statement) {
  const size_t marker = statement.find(kPartitionComment);
  if (marker == std::string::npos) return statement + ";\n";
  std::string result = statement;
  result.replace(marker, kPartitionComment.size(), kPartitionClause);
  result += ";\n";
  const std::string table = TableNameOf(statement);
  for (int i = 0; i < kSchemaPartitions; ++i) {
    result += fmt::format(
        "CREATE TABLE {0}_P{1} PARTITION OF {0} FOR VALUES WITH (MODULUS {2}, REMAINDER {1});\n",
        table, i, kSchemaPartitions);
  }
  return result;
}

}  // namespace

std::string_view SchemaSQL() {
  return kSchemaSql;
}

std::string SchemaTablesSQL(std::string_view dialect, const TSchemaLayout& layout) {
  if (layout.Partitioned && dialect != "postgresql") {
    throw EDatabaseError(
        "O esquema particionado por empresa só existe no PostgreSQL; um arquivo SQLite usa o "
        "esquema comum.");
  }
  std::string script;
  for (const std::string& statement : Statements()) {
    if (!statement.starts_with("CREATE TABLE ")) continue;
    script += layout.Partitioned ? Partitioned(statement) : statement + ";\n";
  }
  return script;
}

std::string SchemaIndexesSQL() {
  std::string script;
  for (const std::string& statement : Statements()) {
    if (statement.starts_with("CREATE INDEX ")) script += statement + ";\n";
  }
  return script;
}

std::vector<std::string> SchemaTables() {
  std::vector<std::string> tables;
  for (const std::string& statement : Statements()) {
    if (statement.starts_with("CREATE TABLE ")) tables.push_back(TableNameOf(statement));
  }
  return tables;
}

void CheckNoSchemaTables(IConnection& connection) {
  std::vector<std::string> existing;
  for (const auto& table : SchemaTables()) {
    if (connection.TableExists(table)) existing.push_back(table);
  }
  if (!existing.empty()) {
    throw EDatabaseError(fmt::format(
        "O banco de dados {} já contém as tabelas {}: o esquema só é criado num banco vazio.",
        connection.Target(), fmt::join(existing, ", ")));
  }
}

void CreateSchema(IConnection& connection, const TSchemaLayout& layout) {
  const std::string tables = SchemaTablesSQL(connection.Dialect(), layout);
  CheckNoSchemaTables(connection);
  TTransaction transaction(connection);
  connection.ExecuteScript(tables);
  connection.ExecuteScript(SchemaIndexesSQL());
  transaction.Commit();
}

}  // namespace nrw
