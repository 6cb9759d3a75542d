// IConnection: one database connection of the host, with prepared statements taking positional
// parameters and result rows streamed into a dataset.
//
// Statements given to a connection use the dialect's own positional placeholders (Placeholder(n)
// gives the text of the n-th, 1-based); the SQL runner turns `:name` placeholders into them.
// Values are always bound, never spliced into the text: a TDateTime binds as ISO text
// ("YYYY-MM-DD" when it has no time) in SQLite, as a date (or timestamp) in PostgreSQL.
//
// Result columns take their kind from the declared column type (INTEGER -> Integer, BIGINT ->
// LargeInt, DECIMAL/NUMERIC/REAL/DOUBLE/FLOAT -> Float, DATE -> Date, DATETIME/TIMESTAMP ->
// DateTime, VARCHAR/CHAR/TEXT -> String, BOOLEAN -> Boolean). A column without a declared type
// (an expression) takes the kind of its first non-null value, or String when it has none.
//
// Errors raise EDatabaseError with the driver's message and the statement's first line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "nrw/data/dataset.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/export.h"
#include "nrw/rtl/variant.h"

namespace nrw {

class TRecordLoader;

// The book changed while a run read it on more than one connection: what they read would not
// be one moment of it.
class NRW_API EBookChanged : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// Storage class of one value of the current result row.
enum class TValueClass { vcNull, vcInteger, vcFloat, vcText, vcBlob };

// One value of the current result row, borrowed from the statement: its class and, by it, the
// whole number, the double or the text (valid until the next Step).
struct NRW_API TCellView {
  TValueClass Class = TValueClass::vcNull;
  int64_t Integer = 0;
  double Float = 0.0;
  std::string_view Text;
};

class NRW_API IStatement {
 public:
  virtual ~IStatement() = default;

  virtual const std::string& Sql() const = 0;
  virtual int ParamCount() const = 0;
  // Binds the value of a placeholder, positions counted from 0, through the typed binds below.
  void Bind(int position, const Variant& value);
  virtual void BindNull(int position) = 0;
  virtual void BindInt64(int position, int64_t value) = 0;
  virtual void BindDouble(int position, double value) = 0;
  virtual void BindText(int position, std::string_view value) = 0;
  // A dialect with its own kinds for these overrides them; by default a boolean binds as 0 or 1
  // and a date as its ISO text.
  virtual void BindBoolean(int position, bool value);
  virtual void BindDate(int position, TDateTime value);
  // Binds values[i] to position i; the count must equal ParamCount().
  void BindAll(const TVariantArray& values);

  // Runs the statement up to its next row: true when a row stands ready.
  virtual bool Step() = 0;
  // Makes the statement ready to run again; bindings are kept.
  virtual void Reset() = 0;
  // Runs a statement that returns no rows (or whose rows are not wanted) and resets it.
  void Execute();

  // Result columns (valid after Prepare) and the values of the current row (after Step).
  virtual int ColumnCount() const = 0;
  virtual std::string ColumnName(int column) const = 0;
  // The kind of the column's declared type; ftUnknown when the column has none.
  virtual TFieldType DeclaredType(int column) const = 0;
  virtual TValueClass ValueClass(int column) const = 0;
  virtual int64_t ColumnInt64(int column) const = 0;
  virtual double ColumnDouble(int column) const = 0;
  virtual std::string_view ColumnText(int column) const = 0;
  // The value of a column in one call, as ValueClass and the reader of its class give it; a
  // statement overrides it where one call is cheaper than two (a loader reads every cell).
  virtual TCellView Value(int column) const;
};

class NRW_API IConnection {
 public:
  virtual ~IConnection() = default;

  // "sqlite" or "postgresql".
  virtual std::string_view Dialect() const = 0;
  // The file path or URL the connection was opened with (for messages).
  virtual const std::string& Target() const = 0;
  virtual bool ReadOnly() const = 0;
  // The text of the n-th positional placeholder (1-based): "?1" in SQLite, "$1" in PostgreSQL.
  virtual std::string Placeholder(int position) const = 0;

  virtual std::unique_ptr<IStatement> Prepare(std::string_view sql) = 0;
  // Runs a script of statements without parameters (DDL).
  virtual void ExecuteScript(std::string_view script) = 0;
  virtual bool TableExists(std::string_view table) = 0;

  virtual void BeginTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;

  // Another connection to the same data, for reading beside this one on another thread: a
  // read-only SQLite file, whose new connection takes its own snapshot, the same as this one's
  // unless someone committed in between (SnapshotIsCurrent tells); a server's read-only
  // connection, whose new one reads this one's snapshot (exported). Null where a second
  // connection could not read the same moment (an ODBC source) or where writes are made.
  virtual std::unique_ptr<IConnection> OpenSideReader() { return nullptr; }

  // A side reader proven to read this connection's very snapshot, at any time and without
  // changing what this one reads: on a read-only SQLite file in a rollback journal, where nobody
  // commits while this connection reads, a new connection; in a WAL file a new one only if
  // nobody committed since this one's snapshot began (a connection that watched the file from
  // before tells). Null where that cannot be had or proven: read on this connection then.
  virtual std::unique_ptr<IConnection> OpenSnapshotReader() { return nullptr; }

  // Whether the data is still as this connection's snapshot shows it: false when another
  // connection committed to it since the snapshot began. Readers beside this one (side readers,
  // the processes of a run) take their own snapshot when they open; a run that used them asks
  // this after they have read, and refuses to print a mix (EBookChanged). Afterwards the
  // connection reads a new snapshot. True for a connection that is no snapshot of a file.
  virtual bool SnapshotIsCurrent() { return true; }

  // Prepares, binds and runs a statement that returns no rows.
  void Execute(std::string_view sql, const TVariantArray& params = {});
  // Prepares, binds and runs a query, appending its rows to the dataset (see LoadRows).
  void Query(std::string_view sql, const TVariantArray& params, TDataSet& dataset, int limit = -1);
};

// Streams the statement's rows into the dataset through a TRecordLoader. An inactive dataset
// first gets one field per result column, of the column's kind; an active one keeps its fields,
// which must match the result's column count, and each value is converted to the field's kind.
// `limit` >= 0 stops after that many rows. Returns the number of rows appended.
NRW_API int LoadRows(IStatement& statement, TDataSet& dataset, int limit = -1);

// Puts the value of the statement's current row at `column` into the loader's column `target`
// of `dataset`, converted to the field's kind `kind` (dates from ISO text); a null stays null.
// For loaders that spread one result over several datasets.
NRW_API void LoadColumn(const IStatement& statement, int column, TRecordLoader& loader,
                        const TDataSet& dataset, int target, TFieldType kind);

// The kind of a declared SQL column type ("DECIMAL(18,2)" -> ftFloat); ftUnknown when the text
// names no known kind (or is empty).
NRW_API TFieldType FieldTypeOfDeclaration(std::string_view declared_type);

// Opens a connection: a file path is a SQLite database (read only: SQLITE_OPEN_READONLY, the
// file must exist; read-write: created when missing); a "postgresql://" URL is a server (see
// postgresql_connection.h: read only, the connection is one snapshot of the books);
// "odbc:" and a connection string ("odbc:DSN=nome", "odbc:DRIVER={...};...") is a data source
// reached through ODBC (the only kind on Windows).
NRW_API std::unique_ptr<IConnection> OpenConnection(std::string_view url_or_path, bool read_only);
// Whether OpenConnection takes the text for an ODBC data source: "odbc:" in any case.
NRW_API bool IsOdbcTarget(std::string_view url_or_path);
// The database as every message and page shows it: an ODBC connection string with its passwords
// masked, a server URL with its password replaced; a file path as it is.
NRW_API std::string ShownTarget(std::string_view url_or_path);

// The run's connection, used by ExecutarSQL and the providers when no connection is given.
// The host keeps ownership; null clears it. DefaultConnection raises EDatabaseError when none
// is set.
NRW_API void SetDefaultConnection(IConnection* connection);
NRW_API IConnection& DefaultConnection();
NRW_API IConnection* FindDefaultConnection();

// Makes the connection the run's default for the scope and puts the previous one back after.
class NRW_API TDefaultConnectionScope {
 public:
  explicit TDefaultConnectionScope(IConnection& connection) : previous_(FindDefaultConnection()) {
    SetDefaultConnection(&connection);
  }
  ~TDefaultConnectionScope() { SetDefaultConnection(previous_); }
  TDefaultConnectionScope(const TDefaultConnectionScope&) = delete;
  TDefaultConnectionScope& operator=(const TDefaultConnectionScope&) = delete;

 private:
  IConnection* previous_;
};

// Commits when the scope ends normally (Commit()) and rolls back on every other path.
class NRW_API TTransaction {
 public:
  explicit TTransaction(IConnection& connection);
  ~TTransaction();
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;
  void Commit();

 private:
  IConnection& connection_;
  bool open_ = true;
};

// The statement's first line, trimmed and cut at 100 bytes (with "…"), for error messages.
NRW_API std::string FirstLineOf(std::string_view sql);

}  // namespace nrw
