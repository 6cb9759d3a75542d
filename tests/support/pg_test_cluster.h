// The PostgreSQL servers of the tests that need several: a primary with its streaming hot
// standby, and two data servers of a book sharded by company, whose coordinator is the primary.
// The ones the CTest fixture started (scripts/pg_test_cluster, its state file at
// NRW_PG_CLUSTER_STATE) when they answer, or else started for this test program alone and
// stopped when it ends (test_main registers that).
#pragma once

#include <string>

#include "support/pg_test_server.h"

namespace nrw::test_support {

class PgTestCluster {
 public:
  static PgTestCluster& Instance();
  static void StopOwnCluster();

  PgTestServer& Primary() { return primary_; }
  PgTestServer& Standby() { return standby_; }
  PgTestServer& Data(int index) { return index == 0 ? data1_ : data2_; }

  // Waits until the standby has replayed everything the primary has written so far.
  void WaitForStandby() const;
  // Stops and resumes the standby's replay of the primary's changes.
  void PauseStandby() const;
  void ResumeStandby() const;

 private:
  PgTestCluster(PgTestServer primary, PgTestServer standby, PgTestServer data1, PgTestServer data2)
      : primary_(std::move(primary)),
        standby_(std::move(standby)),
        data1_(std::move(data1)),
        data2_(std::move(data2)) {}

  PgTestServer primary_;
  PgTestServer standby_;
  PgTestServer data1_;
  PgTestServer data2_;
};

}  // namespace nrw::test_support
