// TPostgreSQLConnection: a PostgreSQL server (through libpq) as the host's connection.
//
// Opened with a URL that CheckServerUrl accepts: no password in it; libpq finds one, when the
// server asks, in its password file (PGPASSFILE), PGPASSWORD or a service entry (PGSERVICE), and
// reads the other PG* variables as usual. The session always speaks UTF-8 and ISO dates.
//
// Names resolve in the book's schema only: the session's search_path is pinned to the schema the
// URL's options name (?options=-csearch_path%3Dlivros; or PGOPTIONS), else public, then
// pg_catalog, whatever the role's or the database's setting says ("$user" first by default): a
// table or view of another schema never stands in for one of the book's. TCP keepalives are on,
// so that a server that is gone is noticed in about a minute.
//
// Read only (reports): the connection's whole life is one READ ONLY transaction at REPEATABLE
// READ, so every statement of a run reads one snapshot of the books, whatever other connections
// commit meanwhile; BeginTransaction/Commit/Rollback then work on savepoints. The snapshot can be
// shared (ShareSnapshot): connections opened with it (OpenPostgreSQLSnapshot, the worker
// processes of a run) read the same moment, on the same server, while this one stays open.
// Read-write (init, demo, copy): each statement commits by itself outside BeginTransaction ...
// Commit.
//
// Statements: placeholders are "$n". Values are bound as parameters, never spliced: integers as
// int8, doubles as float8, booleans as bool, a TDateTime as date (timestamp when it has a time),
// text with its type left for the server to infer from the statement. Results arrive in text
// form: a query of a read-only connection through COPY (query) TO STDOUT, the rows streamed with
// no round trip between them and the plan free to use parallel workers, its values put into its
// text as typed literals (only numbers, booleans, dates and timestamps: pg_copy_out.h); one with a
// text or NULL bound through a cursor, in batches of thousands of rows (the next asked for while
// the one before is read); any other statement one row at a time (libpq's single-row mode). A
// large result is never held whole in memory; a COPY left half read is read to its end (stopping
// it would fail the run's transaction). Column kinds follow the
// result's types (int2/int4 -> Integer, int8 -> LargeInt, numeric/real/double -> Float, date ->
// Date, timestamp -> DateTime, bool -> Boolean, the rest -> String); SQL NULL reads as null. Column
// names come back in upper case, as the statements of this system write them (the server folds
// unquoted names to lower case). The rows of one statement are read at a time: starting another
// statement while one still has rows to read raises EDatabaseError.
//
// Errors raise EDatabaseError with the server's own text, its SQLSTATE and the statement's first
// line; a failed connection names the URL (never a password) and the likely cause.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "nrw/data/connection.h"
#include "nrw/rtl/export.h"

struct pg_conn;
struct pg_cancel;

namespace nrw {

// The connection to a server URL; where the platform is built without libpq (Windows), a clear
// error pointing to ODBC.
NRW_API std::unique_ptr<IConnection> OpenPostgreSQLDatabase(std::string url, bool read_only);

// A read-only connection's snapshot as other connections can read it: the server libpq chose
// (among a URL's hosts) and the snapshot's name there (pg_export_snapshot).
struct NRW_API TSharedSnapshot {
  std::string Host;
  std::string Port;
  std::string Id;
};
// A read-only connection to the URL's database on the snapshot's server, reading that snapshot;
// fails when the connection that shared it has ended.
NRW_API std::unique_ptr<IConnection> OpenPostgreSQLSnapshot(std::string url,
                                                            const TSharedSnapshot& shared);
// The connection as a server connection, or null when it is another kind.
class TPostgreSQLConnection;
NRW_API TPostgreSQLConnection* AsPostgreSQL(IConnection& connection);

class TPgStatement;

class NRW_API TPostgreSQLConnection final : public IConnection {
 public:
  TPostgreSQLConnection(std::string url, bool read_only, const TSharedSnapshot* shared = nullptr);
  ~TPostgreSQLConnection() override;
  TPostgreSQLConnection(const TPostgreSQLConnection&) = delete;
  TPostgreSQLConnection& operator=(const TPostgreSQLConnection&) = delete;

  std::string_view Dialect() const override { return "postgresql"; }
  const std::string& Target() const override { return url_; }
  bool ReadOnly() const override { return read_only_; }
  std::string Placeholder(int position) const override;

  std::unique_ptr<IStatement> Prepare(std::string_view sql) override;
  void ExecuteScript(std::string_view script) override;
  bool TableExists(std::string_view table) override;

  void BeginTransaction() override;
  void Commit() override;
  void Rollback() override;
  // A read-only connection's side reader reads its snapshot (ShareSnapshot), on its server.
  std::unique_ptr<IConnection> OpenSideReader() override;
  // The same: an exported snapshot is this one's by construction.
  std::unique_ptr<IConnection> OpenSnapshotReader() override { return OpenSideReader(); }

  // This read-only connection's snapshot, for other connections of the run to read while this
  // one stays open.
  TSharedSnapshot ShareSnapshot();
  // The server libpq reached (among a URL's hosts): its host (or socket folder) and port.
  std::string Host() const;
  std::string Port() const;
  // A libpq connection option as this connection uses it ("keepalives_idle"), for messages and
  // tests; empty when unset.
  std::string Option(std::string_view keyword) const;
  // The server process serving this connection (pg_backend_pid), for messages and tests.
  int BackendPid() const;
  // For the COPY loader (pg_copy.h): the libpq connection, with no statement being read.
  pg_conn* HandleForCopy();
  // Raises EDatabaseError for a failed libpq call on this connection, with libpq's text.
  [[noreturn]] void RaiseConnectionError(std::string_view what) const;

 private:
  friend class TPgStatement;

  // A statement whose rows are being read, or none.
  void BeginReading(TPgStatement* statement);
  void EndReading(const TPgStatement* statement);
  void CheckIdle(std::string_view sql) const;
  void Run(std::string_view command);
  // The command that pins the session's search_path (see the top).
  std::string SearchPathCommand() const;

  std::string url_;
  bool read_only_;
  pg_conn* conn_ = nullptr;
  pg_cancel* cancel_ = nullptr;
  int socket_ = -1;  // the connection's, for a cancel that gets no answer
  TPgStatement* reading_ = nullptr;
  int depth_ = 0;  // open BeginTransaction levels
};

// Asks the server to cancel the statements now running on open connections (one, or one a
// thread where side readers read beside it), if any; true when a request was sent. A server that
// does not start answering within 3 s (its process stopped, its machine gone, its address
// dropping packets so that the request cannot even connect) has the connections cut, so that
// the statements fail at once as on a lost connection instead of waiting for them: nothing of it
// lasts longer (each request is sent by a child process of its own, killed when the time is up).
// Async-signal-safe: meant for a SIGINT handler (it waits those seconds in the handler, with
// poll).
NRW_API bool CancelRunningServerStatement() noexcept;

}  // namespace nrw
