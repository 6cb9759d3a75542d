#include <gtest/gtest.h>

#include "support/pg_test_server.h"

namespace {

// A PostgreSQL server the program had to start itself is stopped at the end, failures or not.
class StopOwnPgServer : public ::testing::Environment {
 public:
  void TearDown() override { nrw::test_support::PgTestServer::StopOwnServer(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new StopOwnPgServer);
  return RUN_ALL_TESTS();
}
