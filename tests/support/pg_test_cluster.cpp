#include "support/pg_test_cluster.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include "nrw/data/connection.h"
#include "nrw/services/data_services.h"

namespace nrw::test_support {

namespace {

// Server name -> its state file.
std::map<std::string, std::string> ReadClusterState(const std::string& path) {
  std::map<std::string, std::string> files;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) files[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return files;
}

std::string ScriptPath() {
  return std::string(NRW_SOURCE_DIR) + "/scripts/pg_test_cluster";
}

std::string& OwnState() {
  static std::string path;
  return path;
}

std::string Scalar(const PgTestServer& server, const std::string& sql) {
  const auto connection = OpenConnection(server.Url("postgres"), false);
  const auto statement = connection->Prepare(sql);
  std::string value = statement->Step() ? std::string(statement->ColumnText(0)) : std::string();
  statement->Reset();
  return value;
}

}  // namespace

PgTestCluster& PgTestCluster::Instance() {
  static PgTestCluster* cluster = [] {
    auto files = ReadClusterState(NRW_PG_CLUSTER_STATE);
    const auto answers = [&files] {
      for (const char* name : {"primary", "standby", "dados1", "dados2"}) {
        if (!PgTestServer::FromState(files[name]).Answers()) return false;
      }
      return true;
    };
    if (!answers()) {
      OwnState() = "/tmp/nrw-pg-cluster-" + std::to_string(::getpid());
      const std::string command =
          ScriptPath() + " start " + OwnState() + " " + std::to_string(::getpid());
      if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("the test PostgreSQL servers did not start: " + command);
      }
      files = ReadClusterState(OwnState());
    }
    return new PgTestCluster(
        PgTestServer::FromState(files["primary"]), PgTestServer::FromState(files["standby"]),
        PgTestServer::FromState(files["dados1"]), PgTestServer::FromState(files["dados2"]));
  }();
  return *cluster;
}

void PgTestCluster::StopOwnCluster() {
  if (OwnState().empty()) return;
  const std::string command = ScriptPath() + " stop " + OwnState();
  [[maybe_unused]] const int status = std::system(command.c_str());
  OwnState().clear();
}

void PgTestCluster::WaitForStandby() const {
  // The test servers commit asynchronously (synchronous_commit=off): a commit record can be
  // inserted but not yet written when the test asks, so the position to wait for is the insert
  // position, not the written one.
  const std::string written = Scalar(primary_, "select pg_current_wal_insert_lsn()");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Scalar(standby_, "select pg_last_wal_replay_lsn() >= '" + written + "'::pg_lsn") != "t") {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the standby did not replay the primary's changes in 60 s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void PgTestCluster::PauseStandby() const {
  Scalar(standby_, "select pg_wal_replay_pause()");
  while (Scalar(standby_, "select pg_get_wal_replay_pause_state()") != "paused") {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void PgTestCluster::ResumeStandby() const {
  Scalar(standby_, "select pg_wal_replay_resume()");
}

}  // namespace nrw::test_support
