// The schema of the input database (src/services/schema.sql, embedded in the library so that an
// installed host needs no file) and its creation by `nrwhost init`.
//
// One text serves both dialects. Its partitionable tables (documents and tax rows) carry their
// partitioning as a comment, `) /* PARTITION BY HASH (CODIGOEMPRESA) */;`: the partitioned layout
// (PostgreSQL only) makes it the table's clause and adds kSchemaPartitions hash partitions to
// each, so that a company's rows live in one partition and every query, which names its company,
// reads one partition; the statements that read the tables stay the same.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nrw {

class IConnection;

inline constexpr int kSchemaPartitions = 8;

struct TSchemaLayout {
  bool Partitioned = false;
};

// The DDL script as written: tables and indexes, one statement each.
std::string_view SchemaSQL();
// The script for a connection's dialect and layout, split in two so that a bulk load can fill
// the tables before their secondary indexes exist: every CREATE TABLE (with the partitions), and
// every CREATE INDEX. Raises EDatabaseError for a partitioned layout on SQLite.
std::string SchemaTablesSQL(std::string_view dialect, const TSchemaLayout& layout = {});
std::string SchemaIndexesSQL();
// The tables the script creates, in the order it creates them.
std::vector<std::string> SchemaTables();
// Raises EDatabaseError naming the tables of the schema the database already holds (and the
// database); nothing is changed then.
void CheckNoSchemaTables(IConnection& connection);
// Creates every table and index in one transaction, after CheckNoSchemaTables.
void CreateSchema(IConnection& connection, const TSchemaLayout& layout = {});

}  // namespace nrw
