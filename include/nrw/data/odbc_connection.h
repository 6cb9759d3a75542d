// TOdbcConnection: a database reached through ODBC (unixODBC on Linux, the system's driver
// manager on Windows), opened with a connection string: "DRIVER={SQLite3 ODBC};Database=...",
// "DSN=name", or any other the driver takes.
//
// Dialect() is the database behind the driver ("sqlite", "postgresql", or the DBMS name in
// lower case), so the providers' SQL fits it. Placeholders are "?NNN", as in SQLite: Prepare
// turns them into ODBC's plain markers and binds each marker to the value of its number, so a
// parameter used twice takes one value; a bare "?" takes the next number. Dates bind as ODBC
// dates (timestamps when they have a time). Result kinds come from the driver's type name as
// for a declared column type; a character column that belongs to no table (an expression
// whose type the driver does not know) takes its kind from its first non-null value, as in
// the SQLite connection.
//
// Read only: the connection asks the driver for read-only access, and a database that can be
// told so (SQLite, PostgreSQL) is. On PostgreSQL names resolve in the book's schema only, as
// through the server's own connection: the search_path is pinned to the schema the driver's libpq
// options name (pqopt={options=-csearch_path=livros}), else public, then pg_catalog. Target()
// and every message show the connection string with its password replaced by "***".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "nrw/data/connection.h"
#include "nrw/rtl/export.h"

namespace nrw {

class NRW_API TOdbcConnection final : public IConnection {
 public:
  TOdbcConnection(std::string_view connection_string, bool read_only);
  ~TOdbcConnection() override;
  TOdbcConnection(const TOdbcConnection&) = delete;
  TOdbcConnection& operator=(const TOdbcConnection&) = delete;

  std::string_view Dialect() const override { return dialect_; }
  const std::string& Target() const override { return target_; }
  bool ReadOnly() const override { return read_only_; }
  std::string Placeholder(int position) const override;

  std::unique_ptr<IStatement> Prepare(std::string_view sql) override;
  void ExecuteScript(std::string_view script) override;
  bool TableExists(std::string_view table) override;

  void BeginTransaction() override;
  void Commit() override;
  void Rollback() override;

 private:
  struct NRW_HIDDEN Handles;

  void Connect(std::string_view connection_string);
  void MakeReadOnly();
  void PinSearchPath(std::string_view connection_string);
  void EndTransaction(bool commit);

  std::string target_;
  std::string dialect_;
  bool read_only_;
  std::unique_ptr<Handles> handles_;
};

// The connection string with the value of every password key (PWD, PASSWORD) replaced by
// "***", for messages.
NRW_API std::string MaskConnectionString(std::string_view connection_string);

}  // namespace nrw
