// schema.sql is compiled in at build time (schema_sql.inc), so an installed host needs no file.

#include "nrw/book/schema.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>

#include "nrw/book/tax_kinds.h"
#include "nrw/data/connection.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/text.h"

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

bool IsPartitioned(const std::string& statement) {
  return statement.find(kPartitionComment) != std::string::npos;
}

// A text as an SQL string literal.
std::string Literal(std::string_view text) {
  std::string literal = "'";
  for (const char c : text) {
    literal.push_back(c);
    if (c == '\'') literal.push_back('\'');
  }
  return literal + "'";
}

// The data server's name on the coordinator.
std::string ServerName(size_t index) {
  return fmt::format("NRW_DADOS_{}", index + 1);
}

// The key of a partitioned table: the coordinator cannot hold one over foreign partitions.
std::string WithoutPrimaryKey(std::string statement) {
  const size_t key = statement.find("PRIMARY KEY (");
  if (key == std::string::npos) return statement;
  const size_t comma = statement.rfind(',', key);
  const size_t end = statement.find(')', key);
  statement.erase(comma, end + 1 - comma);
  return statement;
}

// The statement as the partitioned layout writes it: the clause, then the partitions, in this
// database or as foreign tables of the data servers.
std::string Partitioned(const std::string& statement, const std::vector<TDataServer>& servers) {
  const size_t marker = statement.find(kPartitionComment);
  if (marker == std::string::npos) return statement + ";\n";
  std::string result = servers.empty() ? statement : WithoutPrimaryKey(statement);
  result.replace(result.find(kPartitionComment), kPartitionComment.size(), kPartitionClause);
  result += ";\n";
  const std::string table = TableNameOf(statement);
  if (servers.empty()) {
    for (int i = 0; i < kSchemaPartitions; ++i) {
      result += fmt::format(
          "CREATE TABLE {0}_P{1} PARTITION OF {0} FOR VALUES WITH (MODULUS {2}, REMAINDER "
          "{1});\n",
          table, i, kSchemaPartitions);
    }
    return result;
  }
  std::string lower = table;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t i = 0; i < servers.size(); ++i) {
    result += fmt::format(
        "CREATE FOREIGN TABLE {0}_P{1} PARTITION OF {0} FOR VALUES WITH (MODULUS {2}, REMAINDER "
        "{1}) SERVER {3} OPTIONS (schema_name {4}, table_name {5});\n",
        table, i, servers.size(), ServerName(i), Literal(servers[i].Schema), Literal(lower));
  }
  return result;
}

// How the coordinator reaches its data servers: rows fetched and sent in large batches, not
// postgres_fdw's 100 rows a round trip and one row an insert.
std::string DataServersSQL(const std::vector<TDataServer>& servers) {
  if (servers.empty()) return "";
  std::string script = "CREATE EXTENSION IF NOT EXISTS postgres_fdw;\n";
  for (size_t i = 0; i < servers.size(); ++i) {
    const TDataServer& server = servers[i];
    script += fmt::format(
        "CREATE SERVER {} FOREIGN DATA WRAPPER postgres_fdw OPTIONS (host {}, port {}, dbname {}, "
        "fetch_size '10000', batch_size '1000');\n"
        "CREATE USER MAPPING FOR PUBLIC SERVER {} OPTIONS (user {});\n",
        ServerName(i), Literal(server.Host), Literal(server.Port), Literal(server.Database),
        ServerName(i), Literal(server.User));
  }
  return script;
}

// The table a CREATE INDEX statement indexes.
std::string IndexedTableOf(std::string_view create_index) {
  const size_t on = create_index.find(" ON ");
  const size_t start = on + 4;
  return std::string(create_index.substr(start, create_index.find(' ', start) - start));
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
  if (!layout.Partitioned && !layout.DataServers.empty()) {
    throw EDatabaseError("Servidores de dados só com o esquema particionado por empresa.");
  }
  std::string script = DataServersSQL(layout.DataServers);
  for (const std::string& statement : Statements()) {
    if (!statement.starts_with("CREATE TABLE ")) continue;
    script += layout.Partitioned ? Partitioned(statement, layout.DataServers) : statement + ";\n";
  }
  return script;
}

std::string SchemaIndexesSQL(const TSchemaLayout& layout) {
  const std::vector<std::string> partitioned = PartitionedSchemaTables();
  std::string script;
  for (const std::string& statement : Statements()) {
    if (!statement.starts_with("CREATE INDEX ")) continue;
    const bool on_data_servers =
        !layout.DataServers.empty() &&
        std::ranges::find(partitioned, IndexedTableOf(statement)) != partitioned.end();
    if (!on_data_servers) script += statement + ";\n";
  }
  return script;
}

std::string SchemaAnalyzeSQL(const TSchemaLayout& layout) {
  std::string script = "analyze;\n";
  for (const std::string& table : PartitionedSchemaTables()) {
    for (size_t i = 0; i < layout.DataServers.size(); ++i) {
      script += fmt::format("analyze {}_P{};\n", table, i);
    }
  }
  return script;
}

std::vector<std::string> PartitionedSchemaTables() {
  std::vector<std::string> tables;
  for (const std::string& statement : Statements()) {
    if (statement.starts_with("CREATE TABLE ") && IsPartitioned(statement)) {
      tables.push_back(TableNameOf(statement));
    }
  }
  return tables;
}

std::string DataServerTablesSQL() {
  const std::vector<std::string> partitioned = PartitionedSchemaTables();
  std::string script;
  for (const std::string& statement : Statements()) {
    const bool table = statement.starts_with("CREATE TABLE ") && IsPartitioned(statement);
    const bool index =
        statement.starts_with("CREATE INDEX ") &&
        std::ranges::find(partitioned, IndexedTableOf(statement)) != partitioned.end();
    if (table || index) script += statement + ";\n";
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
  connection.ExecuteScript(SchemaIndexesSQL(layout));
  WriteStandardTaxKinds(connection);
  transaction.Commit();
}

}  // namespace nrw
