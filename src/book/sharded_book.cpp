#include "nrw/book/sharded_book.h"

#include <fmt/format.h>

#include "nrw/data/connection.h"
#include "nrw/data/postgresql_connection.h"
#include "nrw/rtl/exceptions.h"

namespace nrw {

namespace {

std::string ScalarOf(IConnection& connection, const std::string& sql) {
  const auto statement = connection.Prepare(sql);
  std::string value = statement->Step() ? std::string(statement->ColumnText(0)) : std::string();
  statement->Reset();
  return value;
}

// Where the coordinator finds the data server: where this connection found it.
TDataServer AddressOf(IConnection& connection) {
  TPostgreSQLConnection* server = AsPostgreSQL(connection);
  if (server == nullptr) {
    throw EDatabaseError(
        fmt::format("O servidor de dados {} não é um servidor PostgreSQL.", connection.Target()));
  }
  return {server->Host(), server->Port(), ScalarOf(connection, "select current_database()"),
          ScalarOf(connection, "select current_user"),
          ScalarOf(connection, "select current_schema()")};
}

void DropTables(IConnection& connection) noexcept {
  try {
    for (const std::string& table : PartitionedSchemaTables()) {
      connection.ExecuteScript("drop table if exists " + table);
    }
  } catch (const std::exception&) {
    // The tables were created empty a moment ago: left behind, they hold nothing.
  }
}

}  // namespace

TDataServerTables::TDataServerTables(std::vector<std::unique_ptr<IConnection>> connections,
                                     std::vector<TDataServer> servers)
    : connections_(std::move(connections)), servers_(std::move(servers)) {}

TDataServerTables::TDataServerTables(TDataServerTables&& other) noexcept
    : connections_(std::move(other.connections_)),
      servers_(std::move(other.servers_)),
      kept_(other.kept_) {
  other.kept_ = true;
}

TDataServerTables::~TDataServerTables() {
  if (kept_) return;
  for (const auto& connection : connections_) DropTables(*connection);
}

void TDataServerTables::Analyze() {
  for (const auto& connection : connections_) {
    for (const std::string& table : PartitionedSchemaTables()) {
      connection->ExecuteScript("analyze " + table);
    }
  }
}

TDataServerTables PrepareDataServers(const std::vector<std::string>& urls) {
  std::vector<std::unique_ptr<IConnection>> connections;
  std::vector<TDataServer> servers;
  for (const std::string& url : urls) {
    auto connection = OpenConnection(url, false);
    std::vector<std::string> existing;
    for (const std::string& table : PartitionedSchemaTables()) {
      if (connection->TableExists(table)) existing.push_back(table);
    }
    if (!existing.empty()) {
      throw EDatabaseError(fmt::format(
          "O servidor de dados {} já contém a tabela {}: as partições só são criadas num banco "
          "sem elas.",
          connection->Target(), existing.front()));
    }
    servers.push_back(AddressOf(*connection));
    connections.push_back(std::move(connection));
  }
  TDataServerTables tables(std::move(connections), servers);
  for (const auto& connection : tables.connections_) {
    TTransaction transaction(*connection);
    connection->ExecuteScript(DataServerTablesSQL());
    transaction.Commit();
  }
  return tables;
}

}  // namespace nrw
