// TSQLiteConnection: a SQLite database file as the host's connection.
//
// Read only (reports): the file must exist and be a SQLite database; any write is refused by
// the driver. Read-write (init, demo): the file is created when missing. Either way, opening
// checks that the file is a database, so a wrong file fails at once with a message naming it.
// Placeholders are "?NNN"; dates bind as ISO text; temporary tables live in memory.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "data/connection.h"

struct sqlite3;

namespace nrw {

class TSQLiteConnection final : public IConnection {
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
  std::unique_ptr<IConnection> OpenSideReader() const override;

 private:
  void CheckIsDatabase();

  std::string path_;
  bool read_only_;
  sqlite3* db_ = nullptr;
};

// A TSQLiteConnection, for OpenConnection; where the platform is built without SQLite, an
// EDatabaseError that points to ODBC.
std::unique_ptr<IConnection> OpenSQLiteDatabase(std::string path, bool read_only);
// False where the platform is built without SQLite.
bool SQLiteAvailable();

}  // namespace nrw
