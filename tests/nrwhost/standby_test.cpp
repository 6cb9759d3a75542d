// Reports from a hot standby: the demo book loaded on the primary prints the same bytes from its
// streaming replica, in one process or in workers (which read the standby's exported snapshot),
// and a URL listing both servers reads from the one its target_session_attrs asks for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "support/pg_test_cluster.h"

namespace nrw::nrwhost::test_support {
namespace {

using nrw::test_support::PgTestCluster;
using nrw::test_support::PgTestServer;

class StandbyTest : public HostTest {
 protected:
  static PgTestCluster& Cluster() { return PgTestCluster::Instance(); }

  // The report of the companies 1 and 2 (text, detailed layout) read from `url`.
  std::string Report(const std::string& url, const std::string& jobs = "1") const {
    const HostResult result = Host({"run", "--db", url, "--now", kNow, "--out", PathText("r.txt"),
                                    "--param", "pModelo=1", "--company", "1,2", "--jobs", jobs});
    EXPECT_EQ(result.status, 0) << result.err;
    return ReadFile(Path("r.txt"));
  }
};

// Both servers in one URL, libpq's multi-host form: "postgresql:///db?host=a,b&port=p,q&...".
std::string BothServers(const PgTestServer& first, const PgTestServer& second,
                        const std::string& database, const std::string& attrs) {
  return "postgresql://nrw_admin@/" + database + "?host=" + first.SocketDir() + "," +
         second.SocketDir() + "&port=" + std::to_string(first.Port()) + "," +
         std::to_string(second.Port()) + "&target_session_attrs=" + attrs;
}

TEST_F(StandbyTest, TheStandbyPrintsThePrimarysBytesAndAListedUrlReadsWhereAsked) {
  PgTestServer& primary = Cluster().Primary();
  PgTestServer& standby = Cluster().Standby();
  const std::string database = primary.NewDatabase("espera");
  const HostResult copy =
      Host({"copy", "--from", DemoDatabase().string(), "--to", primary.Url(database)});
  ASSERT_EQ(copy.status, 0) << copy.err;
  Cluster().WaitForStandby();

  const std::string from_primary = Report(primary.Url(database));
  ASSERT_NE(from_primary.find("Serra Verde Alimentos"), std::string::npos);
  EXPECT_EQ(Report(standby.Url(database)), from_primary);
  EXPECT_EQ(Report(standby.Url(database), "2"), from_primary)
      << "workers read the standby's exported snapshot";

  // The standby stops replaying: a company renamed on the primary shows which server a run read.
  Cluster().PauseStandby();
  primary.Admin("update EMPRESA set NOMEEMPRESA = 'RENOMEADA NO PRIMARIO' where CODIGOEMPRESA = 1",
                database);
  const std::string renamed = Report(primary.Url(database));
  ASSERT_NE(renamed.find("RENOMEADA NO PRIMARIO"), std::string::npos);
  // Each asked server listed second, so that libpq passes the first by; the workers read where
  // the host's connection went.
  EXPECT_EQ(Report(BothServers(primary, standby, database, "standby")), from_primary);
  EXPECT_EQ(Report(BothServers(primary, standby, database, "prefer-standby"), "2"), from_primary);
  EXPECT_EQ(Report(BothServers(standby, primary, database, "primary")), renamed);
  EXPECT_EQ(Report(BothServers(standby, primary, database, "read-write"), "2"), renamed);
  Cluster().ResumeStandby();
  Cluster().WaitForStandby();
  EXPECT_EQ(Report(standby.Url(database)), renamed);
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
