// TSQLiteConnection: a SQLite database file as the host's connection.
//
// Read only (reports): the file must exist and be a SQLite database; any write is refused by
// the driver. Read-write (init, demo): the file is created when missing. Either way, opening
// checks that the file is a database, so a wrong file fails at once with a message naming it.
// Placeholders are "?NNN"; dates bind as ISO text; temporary tables live in memory.
//
// A read-only connection reads one snapshot of the file: it opens a read transaction at once and
// keeps it for its whole life (BeginTransaction/Commit/Rollback then work on savepoints), so a
// commit of another program meanwhile changes nothing it reads. In a WAL book the writer goes
// on beside it; in a rollback-journal book the writer cannot commit until the connection ends
// (it waits, then fails "database is locked"). SnapshotIsCurrent tells whether anyone committed
// since the snapshot began (PRAGMA data_version), for a run that also read on other connections.
// In a WAL file a read-only connection keeps a second handle to the file that reads no data,
// only its data version from before the snapshot began, so that OpenSnapshotReader can tell
// later, without ending the snapshot, whether anyone committed since.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "nrw/data/connection.h"
#include "nrw/rtl/export.h"

struct sqlite3;

namespace nrw {

class NRW_API TSQLiteConnection final : public IConnection {
 public:
  TSQLiteConnection(std::string path, bool read_only);
  ~TSQLiteConnection() override;
  TSQLiteConnection(const TSQLiteConnection&) = delete;
  TSQLiteConnection& operator=(const TSQLiteConnection&) = delete;

  std::string_view Dialect() const override { return "sqlite"; }
  const std::string& Target() const override { return path_; }
  bool ReadOnly() const override { return read_only_; }
  std::string Placeholder(int position) const override;

  std::unique_ptr<IStatement> Prepare(std::string_view sql) override;
  void ExecuteScript(std::string_view script) override;
  bool TableExists(std::string_view table) override;

  void BeginTransaction() override;
  void Commit() override;
  void Rollback() override;
  std::unique_ptr<IConnection> OpenSideReader() override;
  std::unique_ptr<IConnection> OpenSnapshotReader() override;
  bool SnapshotIsCurrent() override;

 private:
  struct TSideTag {};

 public:
  // A side reader (OpenSnapshotReader's): read only, no witness; only this class can name the tag.
  TSQLiteConnection(std::string path, TSideTag);

 private:
  void Open();
  void CheckIsDatabase();
  void BeginSnapshot();
  int64_t DataVersion();
  bool InWal();

  std::string path_;
  bool read_only_;
  bool side_ = false;
  sqlite3* db_ = nullptr;
  int64_t data_version_ = 0;  // of the snapshot being read
  int depth_ = 0;             // open savepoints of a read-only connection
  // In a WAL file: the handle that watches the file, and its data version read just before
  // the snapshot began.
  sqlite3* witness_ = nullptr;
  std::optional<int64_t> witness_version_;
};

// A TSQLiteConnection, for OpenConnection; where the platform is built without SQLite, an
// EDatabaseError that points to ODBC.
NRW_API std::unique_ptr<IConnection> OpenSQLiteDatabase(std::string path, bool read_only);
// False where the platform is built without SQLite.
NRW_API bool SQLiteAvailable();

}  // namespace nrw
