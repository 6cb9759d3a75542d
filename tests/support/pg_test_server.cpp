#include "support/pg_test_server.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "nrw/data/connection.h"

namespace nrw::test_support {

namespace {

struct TServerState {
  std::string Dir;
  int Port = 0;
};

TServerState ReadState(const std::string& path) {
  TServerState state;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("dir=")) state.Dir = line.substr(4);
    if (line.starts_with("port=")) state.Port = std::atoi(line.c_str() + 5);
  }
  return state;
}

std::string SocketUrl(const TServerState& state, const std::string& database,
                      const std::string& user) {
  return "postgresql://" + user + "@/" + database + "?host=" + state.Dir +
         "&port=" + std::to_string(state.Port);
}

bool ServerAnswers(const TServerState& state) {
  if (state.Dir.empty() || state.Port == 0) return false;
  try {
    OpenConnection(SocketUrl(state, "postgres", "nrw_admin"), false);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string ScriptPath() {
  return std::string(NRW_SOURCE_DIR) + "/scripts/pg_test_server";
}

// The state file of a server this program started, if any.
std::string& OwnState() {
  static std::string path;
  return path;
}

TServerState StartOwnServer() {
  OwnState() = "/tmp/nrw-pg-state-" + std::to_string(::getpid());
  // The script also stops the server should this program die without its tear-down.
  const std::string command =
      ScriptPath() + " start " + OwnState() + " " + std::to_string(::getpid());
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("the test PostgreSQL server did not start: " + command);
  }
  return ReadState(OwnState());
}

std::unique_ptr<IConnection> AdminConnection(const PgTestServer& server,
                                             const std::string& database) {
  return OpenConnection(server.Url(database), false);
}

}  // namespace

PgTestServer& PgTestServer::Instance() {
  static PgTestServer* server = [] {
    TServerState state = ReadState(NRW_PG_TEST_STATE);
    if (!ServerAnswers(state)) state = StartOwnServer();
    return new PgTestServer(state.Dir, state.Port);
  }();
  return *server;
}

void PgTestServer::StopOwnServer() {
  if (OwnState().empty()) return;
  const std::string command = ScriptPath() + " stop " + OwnState();
  [[maybe_unused]] const int status = std::system(command.c_str());
  OwnState().clear();
}

PgTestServer PgTestServer::FromState(const std::string& path) {
  const TServerState state = ReadState(path);
  return {state.Dir, state.Port};
}

bool PgTestServer::Answers() const {
  return ServerAnswers({dir_, port_});
}

std::string PgTestServer::Url(const std::string& database, const std::string& user) const {
  return SocketUrl({dir_, port_}, database, user);
}

std::string PgTestServer::TcpUrl(const std::string& database, const std::string& user) const {
  return "postgresql://" + user + "@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PgTestServer::NewDatabase(const std::string& prefix) {
  static std::atomic<int> counter{0};
  const std::string name =
      prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  Admin("create database " + name);
  return name;
}

std::string PgTestServer::SharedDatabase(const std::string& name,
                                         const std::function<void(const std::string&)>& build) {
  const auto admin = AdminConnection(*this, "postgres");
  const TVariantArray key = {Variant(name)};
  admin->Execute("select pg_advisory_lock(hashtext($1))", key);
  try {
    const auto exists = admin->Prepare("select 1 from pg_database where datname = $1");
    exists->BindText(0, name);
    const bool found = exists->Step();
    exists->Reset();
    if (!found) {
      // Built under another name and renamed when complete: a failed build is never reused.
      const std::string partial = NewDatabase(name + "_parcial");
      try {
        build(Url(partial));
      } catch (...) {
        admin->ExecuteScript("drop database if exists " + partial);
        throw;
      }
      admin->ExecuteScript("alter database " + partial + " rename to " + name);
    }
  } catch (...) {
    admin->Execute("select pg_advisory_unlock(hashtext($1))", key);
    throw;
  }
  admin->Execute("select pg_advisory_unlock(hashtext($1))", key);
  return Url(name);
}

void PgTestServer::Admin(const std::string& sql, const std::string& database) const {
  AdminConnection(*this, database)->ExecuteScript(sql);
}

}  // namespace nrw::test_support
