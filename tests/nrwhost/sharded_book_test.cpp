// A book sharded by company: the coordinator's documents and tax rows partitioned by company, the
// partitions foreign tables of two data servers. The report, unchanged, prints from the
// coordinator the bytes of the SQLite file (in one process and in workers); a company's
// statement goes whole to its data server; a data server that already holds the tables is
// refused and leaves nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "nrw/data/connection.h"
#include "nrw/services/data_services.h"
#include "support/pg_test_cluster.h"

namespace nrw::nrwhost::test_support {
namespace {

using nrw::test_support::PgTestCluster;
using nrw::test_support::PgTestServer;
using ::testing::HasSubstr;
using ::testing::Not;

std::string ScalarOn(const std::string& url, const std::string& sql) {
  const auto connection = OpenConnection(url, true);
  const auto dataset = ExecutarSQL(sql, {}, true, true, -1, {}, connection.get());
  std::string text;
  for (dataset->First(); !dataset->Eof(); dataset->Next())
    text += dataset->Fields(0).AsString() + "\n";
  return text;
}

class ShardedBookTest : public HostTest {
 protected:
  // A new database on each server of the book: the coordinator's URL first.
  static std::vector<std::string> NewBookUrls() {
    PgTestCluster& cluster = PgTestCluster::Instance();
    std::vector<std::string> urls;
    for (PgTestServer* server : {&cluster.Primary(), &cluster.Data(0), &cluster.Data(1)}) {
      urls.push_back(server->Url(server->NewDatabase("fragmentado")));
    }
    return urls;
  }
  static std::vector<std::string> WithDataServers(std::vector<std::string> args,
                                                  const std::vector<std::string>& urls) {
    args.push_back("--partitioned");
    for (size_t i = 1; i < urls.size(); ++i) args.insert(args.end(), {"--data-server", urls[i]});
    return args;
  }

  std::string Report(const std::string& database, const std::string& modelo,
                     const std::string& jobs) const {
    const HostResult result =
        Host({"run", "--db", database, "--now", kNow, "--out", PathText("r.txt"), "--param",
              "pModelo=" + modelo, "--jobs", jobs});
    EXPECT_EQ(result.status, 0) << result.err;
    return ReadFile(Path("r.txt"));
  }
};

TEST_F(ShardedBookTest, TheReportPrintsTheFilesBytesAndEachCompanyGoesToItsDataServer) {
  const std::vector<std::string> urls = NewBookUrls();
  const HostResult copy =
      Host(WithDataServers({"copy", "--from", DemoDatabase().string(), "--to", urls[0]}, urls));
  ASSERT_EQ(copy.status, 0) << copy.err;
  EXPECT_THAT(copy.out, HasSubstr("partições em 2 servidores de dados"));
  EXPECT_EQ(ScalarOn(urls[0], "select count(*) from pg_foreign_table"), "8\n")
      << "four tables, a partition on each data server";
  // The demo's three companies fall on both data servers.
  const std::string on_first =
      ScalarOn(urls[1], "select distinct CODIGOEMPRESA from LCTOFISSAI order by 1");
  const std::string on_second =
      ScalarOn(urls[2], "select distinct CODIGOEMPRESA from LCTOFISSAI order by 1");
  EXPECT_NE(on_first, "");
  EXPECT_NE(on_second, "");

  for (const std::string modelo : {"1", "2"}) {
    SCOPED_TRACE("pModelo " + modelo);
    const std::string file = Report(DemoDatabase().string(), modelo, "1");
    EXPECT_EQ(Report(urls[0], modelo, "1"), file);
    EXPECT_EQ(Report(urls[0], modelo, "3"), file);
  }

  // A company's documents with their tax rows: each table read on the company's data server
  // alone (its partition), filtered by the company there; the coordinator joins them.
  const std::string company = on_second.substr(0, on_second.find('\n'));
  const std::string plan =
      ScalarOn(urls[0],
               "explain (verbose, costs off) select D.NUMERONF, I.VALORIMPOSTO from LCTOFISSAI D "
               "join LCTOFISSAIIMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA "
               "and I.CHAVELCTOFISSAI = D.CHAVELCTOFISSAI where D.CODIGOEMPRESA = " +
                   company + " and D.DATALCTOFIS between '2026-01-01' and '2026-06-30'");
  EXPECT_THAT(plan, HasSubstr("Foreign Scan on public.lctofissai_p1 d"));
  EXPECT_THAT(plan, HasSubstr("Foreign Scan on public.lctofissaiimposto_p1 i"));
  EXPECT_THAT(plan, HasSubstr("FROM public.lctofissaiimposto WHERE ((codigoempresa = " + company));
  EXPECT_THAT(plan, Not(HasSubstr("_p0")));
}

TEST_F(ShardedBookTest, InitCreatesTheLayoutAndADataServerWithTheTablesIsRefused) {
  const std::vector<std::string> urls = NewBookUrls();
  const HostResult init = Host(WithDataServers({"init", "--db", urls[0]}, urls));
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_THAT(init.out, HasSubstr("partições em 2 servidores de dados"));
  EXPECT_EQ(ScalarOn(urls[2], "select count(*) from LCTOFISSAIIMPOSTO"), "0\n");

  const std::vector<std::string> again = NewBookUrls();
  const HostResult refused =
      Host(WithDataServers({"init", "--db", again[0]}, {again[0], again[1], urls[2]}));
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("já contém a tabela LCTOFISENT"));
  EXPECT_EQ(ScalarOn(again[0], "select count(*) from pg_class where relname = 'empresa'"), "0\n");
  EXPECT_EQ(ScalarOn(again[1], "select count(*) from pg_class where relname = 'lctofisent'"),
            "0\n");

  const HostResult unpartitioned = Host({"init", "--db", again[0], "--data-server", again[1]});
  EXPECT_EQ(unpartitioned.status, 2);
  EXPECT_THAT(unpartitioned.err, HasSubstr("--partitioned"));
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
