// TDatabaseSession: the run's database connection, made the default connection (the one the
// SQL runner and the provider use) for the session's lifetime and cleared again on every path.
// Opening failures end the command as OnDatabase says (database_target.h): a missing file, a
// folder or a bad URL are usage errors naming the target; a server that cannot be reached fails
// the command with the server's text. A read-only session on a server is one snapshot; given a
// shared snapshot, the session reads that one (a worker process of the run).
#pragma once

#include <memory>
#include <string_view>

#include "nrw/data/connection.h"
#include "nrw/data/postgresql_connection.h"

namespace nrw::nrwhost {

class TDatabaseSession {
 public:
  TDatabaseSession(std::string_view url_or_path, bool read_only,
                   const TSharedSnapshot* shared = nullptr);
  ~TDatabaseSession();
  TDatabaseSession(const TDatabaseSession&) = delete;
  TDatabaseSession& operator=(const TDatabaseSession&) = delete;

  IConnection& Connection() const { return *connection_; }

 private:
  std::unique_ptr<IConnection> connection_;
  TDefaultConnectionScope default_;
};

}  // namespace nrw::nrwhost
