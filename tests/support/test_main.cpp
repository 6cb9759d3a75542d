#include <gtest/gtest.h>

#include "support/pg_test_cluster.h"
#include "support/pg_test_server.h"

namespace {

// The PostgreSQL servers the program had to start itself are stopped at the end, failures or not.
class StopOwnPgServer : public ::testing::Environment {
 public:
  void TearDown() override {
    nrw::test_support::PgTestCluster::StopOwnCluster();
    nrw::test_support::PgTestServer::StopOwnServer();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new StopOwnPgServer);
  return RUN_ALL_TESTS();
}
