// The schema of the input database (src/book/schema.sql, embedded in the library so that an
// installed host needs no file) and its creation by `nrwhost init`, in the common, partitioned
// or sharded layout.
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
#include "nrw/rtl/export.h"

namespace nrw {

class IConnection;

inline constexpr int kSchemaPartitions = 8;

// A data server of a book sharded by company, as the coordinator reaches it (sharded_book.h).
struct NRW_API TDataServer {
  std::string Host;
  std::string Port;
  std::string Database;
  std::string User;
  std::string Schema;
};

struct NRW_API TSchemaLayout {
  bool Partitioned = false;
  // With Partitioned: the data servers holding the partitions as foreign tables, partition k (of
  // as many as there are servers) on the k-th; none: kSchemaPartitions partitions in this
  // database.
  std::vector<TDataServer> DataServers{};
};

// The DDL script as written: tables and indexes, one statement each.
NRW_API std::string_view SchemaSQL();
// The script for a connection's dialect and layout, split in two so that a bulk load can fill
// the tables before their secondary indexes exist: every CREATE TABLE (with the partitions), and
// every CREATE INDEX. Raises EDatabaseError for a partitioned layout on SQLite. A sharded
// layout's script first reaches its data servers (postgres_fdw); its partitioned tables have
// neither key nor index here (their data servers have them).
NRW_API std::string SchemaTablesSQL(std::string_view dialect, const TSchemaLayout& layout = {});
NRW_API std::string SchemaIndexesSQL(const TSchemaLayout& layout = {});
// The statistics of a freshly loaded book: ANALYZE of every table, and by name of every foreign
// partition of a sharded layout (ANALYZE alone passes foreign tables by, and the planner needs
// their sizes to join a company's rows on the coordinator).
NRW_API std::string SchemaAnalyzeSQL(const TSchemaLayout& layout = {});
// The partitioned tables (documents and tax rows), in the schema's order.
NRW_API std::vector<std::string> PartitionedSchemaTables();
// What a data server of a sharded book holds: the partitioned tables in the common layout, with
// their keys and indexes.
NRW_API std::string DataServerTablesSQL();
// The tables the script creates, in the order it creates them.
NRW_API std::vector<std::string> SchemaTables();
// Raises EDatabaseError naming the tables of the schema the database already holds (and the
// database); nothing is changed then.
NRW_API void CheckNoSchemaTables(IConnection& connection);
// Creates every table and index in one transaction, after CheckNoSchemaTables, and writes the
// standard tax kinds into IMPOSTO (tax_kinds.h).
NRW_API void CreateSchema(IConnection& connection, const TSchemaLayout& layout = {});

}  // namespace nrw
