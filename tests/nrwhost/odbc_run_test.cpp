// nrwhost run on the demo book through ODBC (the SQLite ODBC driver): the same text and call
// log as through the SQLite connection, and a clear usage error for a source that is not there;
// `check` and the run's checks of the book through the SQLite and the PostgreSQL ODBC drivers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "host_fixture.h"
#include "nrw/data/connection.h"
#include "support/odbc_sources.h"
#include "support/pg_test_server.h"

namespace nrw::nrwhost::test_support {
namespace {

using nrw::test_support::PgTestServer;
using ::testing::HasSubstr;
using ::testing::Not;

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

// A book as `check` sees it through each ODBC driver: the same findings as through its own
// connection, the password of the connection string never shown.
struct OdbcBook {
  const char* name;
  bool server;  // on the test PostgreSQL server, through its ODBC driver; else a SQLite file
};

class OdbcBookTest : public HostTest, public ::testing::WithParamInterface<OdbcBook> {
 protected:
  // The demo book, changed by `sql` (written for both), as an ODBC target.
  std::string Book(const std::string& sql) const {
    if (GetParam().server) {
      PgTestServer& server = PgTestServer::Instance();
      const std::string name = server.NewDatabase("odbc");
      EXPECT_EQ(Host({"copy", "--from", DemoDatabase().string(), "--to", server.Url(name)}).status,
                0);
      if (!sql.empty()) server.Admin(sql, name);
      return nrw::test_support::PostgresOdbcTarget(name);
    }
    const std::filesystem::path file = Path("livro.sqlite");
    std::filesystem::copy_file(DemoDatabase(), file);
    if (!sql.empty()) OpenConnection(file.string(), false)->ExecuteScript(sql);
    return nrw::test_support::SqliteOdbcTarget(file);
  }
};

TEST_P(OdbcBookTest, ASoundBookIsReadyAndThePasswordIsNotShown) {
  const std::string book = Book("") + ";PWD=segredo";
  const HostResult check = Host({"check", "--db", book});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_THAT(check.out, HasSubstr("Dados: nenhum problema."));
  EXPECT_THAT(check.out, HasSubstr("O banco está pronto para o relatório."));
  EXPECT_THAT(check.out, HasSubstr("PWD=***"));
  EXPECT_THAT(check.out + check.err, Not(HasSubstr("segredo")));
}

struct HostileCase {
  const char* name;
  const char* sql;
  const char* said;
  bool on_server;  // a server's typed columns can hold it
};

const HostileCase kHostileCases[] = {
    {"ACfopOf510",
     "update LCTOFISSAIIMPOSTO set CODIGOCFOP = 510 where CODIGOEMPRESA = 1 and CHAVELCTOFISSAI = "
     "(select min(CHAVELCTOFISSAI) from LCTOFISSAIIMPOSTO where CODIGOEMPRESA = 1)",
     "LCTOFISSAIIMPOSTO.CODIGOCFOP: ", true},
    {"AnAmountBeyondTenTrillion",
     "update LCTOFISSAIIMPOSTO set VALORCONTABIL = 20000000000000 where CODIGOEMPRESA = 1 and "
     "CHAVELCTOFISSAI = (select min(CHAVELCTOFISSAI) from LCTOFISSAIIMPOSTO where CODIGOEMPRESA = "
     "1)",
     "LCTOFISSAIIMPOSTO.VALORCONTABIL: ", true},
    {"AnInfiniteAmount",
     "update LCTOFISSAIIMPOSTO set VALORCONTABIL = 9e999 where CODIGOEMPRESA = 1 and "
     "CHAVELCTOFISSAI = (select min(CHAVELCTOFISSAI) from LCTOFISSAIIMPOSTO where CODIGOEMPRESA = "
     "1)",
     "valor infinito ou acima de 10 trilhões", false},
    {"ADateThatIsNoDate",
     "update LCTOFISSAI set DATALCTOFIS = 'amanhã' where CODIGOEMPRESA = 1 and CHAVELCTOFISSAI = "
     "(select min(CHAVELCTOFISSAI) from LCTOFISSAI where CODIGOEMPRESA = 1)",
     "LCTOFISSAI.DATALCTOFIS: 1 data numa forma que não é data", false},
};

// The hostile books the book's own connection refuses are refused through ODBC too, naming the
// value, with the masked connection string in the hint, and nothing written.
TEST_P(OdbcBookTest, AHostileBookIsRefusedAsThroughItsOwnConnection) {
  for (const HostileCase& hostile : kHostileCases) {
    if (GetParam().server && !hostile.on_server) continue;
    SCOPED_TRACE(hostile.name);
    std::filesystem::remove(Path("livro.sqlite"));
    const std::string book = Book(hostile.sql) + ";PWD=segredo";
    const HostResult run =
        Host({"run", "--db", book, "--now", kNow, "--param", "pDataInicial=01/01/2026", "--param",
              "pDataFinal=31/12/2026", "--out", PathText("r.txt")});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr(hostile.said));
    EXPECT_THAT(run.err, Not(HasSubstr("segredo")));
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(Path("r.txt")));
    const HostResult check = Host({"check", "--db", book});
    EXPECT_EQ(check.status, 1) << check.out << check.err;
    EXPECT_THAT(check.out, HasSubstr(hostile.said));
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, OdbcBookTest,
                         ::testing::Values(OdbcBook{"SQLite", false}, OdbcBook{"PostgreSQL", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nrw::nrwhost::test_support
