// The PostgreSQL server of a test run: the one the CTest fixture started (scripts/pg_test_server,
// its state file at NRW_PG_TEST_STATE) when it answers, or else one started for this test
// program alone, stopped when the program ends (test_main registers that).
//
// Databases: NewDatabase gives an empty database of its own to a test that writes; a shared
// database is built once per server by the first test program that asks for it, under a lock, and
// reused by every later one (a failed build leaves nothing behind).
#pragma once

#include <functional>
#include <string>

namespace nrw::test_support {

class PgTestServer {
 public:
  // The run's server, started on first use when the run has none.
  static PgTestServer& Instance();
  // Stops a server this program started (no-op otherwise).
  static void StopOwnServer();

  const std::string& SocketDir() const { return dir_; }
  int Port() const { return port_; }

  // A database on the server's socket, where every role may connect without a password.
  std::string Url(const std::string& database, const std::string& user = "nrw_admin") const;
  // The same over TCP on 127.0.0.1, where the server asks for a password.
  std::string TcpUrl(const std::string& database, const std::string& user) const;

  // A new empty database for this test alone; returns its name.
  std::string NewDatabase(const std::string& prefix = "t");
  // The database `name`, built by `build` (given the URL of a new database) when the server has
  // none of that name yet. Returns its URL.
  std::string SharedDatabase(const std::string& name,
                             const std::function<void(const std::string& url)>& build);
  // Runs statements as the administrator in a database ("postgres" by default).
  void Admin(const std::string& sql, const std::string& database = "postgres") const;

  // A server already running (the servers of a test cluster, pg_test_cluster.h).
  PgTestServer(std::string dir, int port) : dir_(std::move(dir)), port_(port) {}
  // A server's state file as scripts/pg_test_server writes it: its socket folder and port
  // (empty and 0 when the file is missing).
  static PgTestServer FromState(const std::string& path);
  // Whether the server answers on its socket.
  bool Answers() const;

 private:
  std::string dir_;
  int port_;
};

}  // namespace nrw::test_support
