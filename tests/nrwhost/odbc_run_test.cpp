// nrwhost run on the demo book through ODBC (the SQLite ODBC driver): the same text and call
// log as through the SQLite connection, and a clear usage error for a source that is not there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "nrwhost/host_fixture.h"
#include "support/odbc_sources.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::HasSubstr;

using OdbcRunTest = HostTest;

TEST_F(OdbcRunTest, SameFilesAsThroughSQLite) {
  const std::string odbc = nrw::test_support::SqliteOdbcTarget(DemoDatabase());
  for (const std::string model : {"1", "2"}) {
    SCOPED_TRACE("pModelo=" + model);
    const std::vector<std::string> options{"--now", kNow, "--param", "pModelo=" + model};
    std::vector<std::string> sqlite{"run",
                                    "--db",
                                    DemoDatabase().string(),
                                    "--out",
                                    PathText("s.txt"),
                                    "--trace",
                                    PathText("s.jsonl")};
    std::vector<std::string> through_odbc{
        "run", "--db", odbc, "--out", PathText("o.txt"), "--trace", PathText("o.jsonl")};
    sqlite.insert(sqlite.end(), options.begin(), options.end());
    through_odbc.insert(through_odbc.end(), options.begin(), options.end());
    ASSERT_EQ(Host(sqlite).status, 0);
    const HostResult result = Host(through_odbc);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(Path("o.txt")), ReadFile(Path("s.txt")));
    EXPECT_EQ(ReadFile(Path("o.jsonl")), ReadFile(Path("s.jsonl")));
  }
}

TEST_F(OdbcRunTest, MissingDataSourceIsAUsageErrorNamingIt) {
  nrw::test_support::OdbcConfigFolder();
  const HostResult result =
      Host({"run", "--db", "odbc:DSN=nao_existe;PWD=segredo", "--out", PathText("r.txt")});
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.err, HasSubstr("odbc:DSN=nao_existe;PWD=***"));
  EXPECT_THAT(result.err, ::testing::Not(HasSubstr("segredo")));
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
