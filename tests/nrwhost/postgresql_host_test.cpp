// nrwhost on the test PostgreSQL server: copy, init and demo; the same report as from the SQLite
// file; the server's failures (exit status 1, the server's text, no file written) and the URL's
// (status 2); a connection lost in the middle of a run; Ctrl-C cancelling the server's statement.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host_fixture.h"
#include "nrw/data/connection.h"
#include "nrw/services/data_services.h"
#include "support/odbc_sources.h"
#include "support/pg_test_server.h"

namespace nrw::nrwhost::test_support {
namespace {

using nrw::test_support::PgTestServer;
using ::testing::HasSubstr;
using ::testing::Not;

class ServerHostTest : public HostTest {
 protected:
  static PgTestServer& Server() { return PgTestServer::Instance(); }
  // A new empty database on the server; its URL.
  static std::string NewDatabaseUrl() { return Server().Url(Server().NewDatabase("host")); }

  // The demo database copied into a new database of the server; its URL.
  std::string CopyOfDemo(const std::vector<std::string>& extra = {}) const {
    const std::string url = NewDatabaseUrl();
    std::vector<std::string> args = {"copy", "--from", DemoDatabase().string(), "--to", url};
    args.insert(args.end(), extra.begin(), extra.end());
    const HostResult copy = Host(args);
    EXPECT_EQ(copy.status, 0) << copy.err;
    return url;
  }

  HostResult RunOn(const std::string& database, const std::string& output,
                   const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args = {"run", "--db", database, "--now", kNow, "--out", output};
    args.insert(args.end(), extra.begin(), extra.end());
    return Host(args);
  }
};

std::string ScalarOn(const std::string& url, const std::string& sql) {
  const auto connection = OpenConnection(url, true);
  const auto dataset = ExecutarSQL(sql, {}, true, true, -1, {}, connection.get());
  dataset->First();
  return dataset->Eof() ? std::string() : dataset->Fields(0).AsString();
}

TEST_F(ServerHostTest, ACopyOfTheDemoPrintsTheSameReportAsTheFile) {
  const std::string url = NewDatabaseUrl();
  const HostResult copy = Host({"copy", "--from", DemoDatabase().string(), "--to", url});
  ASSERT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(copy.err, "");
  EXPECT_THAT(copy.out, HasSubstr("LCTOFISSAIIMPOSTO: "));
  EXPECT_THAT(copy.out, HasSubstr("2.000 lançamentos de imposto"));
  const std::string partitioned = CopyOfDemo({"--partitioned"});
  EXPECT_EQ(ScalarOn(partitioned,
                     "select count(*) from pg_inherits i join pg_class c on c.oid = i.inhparent "
                     "where c.relname = 'lctofissaiimposto'"),
            "8");

  for (const std::string modelo : {"1", "2"}) {
    SCOPED_TRACE("pModelo " + modelo);
    std::vector<std::string> params = {"--param", "pModelo=" + modelo};
    if (modelo == "2") params.insert(params.end(), {"--param", "pDetalharNoEstado=1"});
    ASSERT_EQ(RunOn(DemoDatabase().string(), PathText("sqlite.txt"), params).status, 0);
    const HostResult server = RunOn(url, PathText("servidor.txt"), params);
    ASSERT_EQ(server.status, 0) << server.err;
    EXPECT_EQ(server.err, "");
    EXPECT_EQ(ReadFile(Path("servidor.txt")), ReadFile(Path("sqlite.txt")));
    ASSERT_EQ(RunOn(partitioned, PathText("particionado.txt"), params).status, 0);
    EXPECT_EQ(ReadFile(Path("particionado.txt")), ReadFile(Path("sqlite.txt")));
  }
}

// A book without the table of tax kinds is copied without it, and prints the same on the server,
// its kinds named by code.
TEST_F(ServerHostTest, ABookWithoutTheTaxKindsIsCopiedWithoutThem) {
  const std::filesystem::path book = Path("sem_impostos.sqlite");
  std::filesystem::copy_file(DemoDatabase(), book);
  OpenConnection(book.string(), false)->ExecuteScript("drop table IMPOSTO");
  const std::string url = NewDatabaseUrl();
  const HostResult copy = Host({"copy", "--from", book.string(), "--to", url});
  ASSERT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(ScalarOn(url,
                     "select count(*) from information_schema.tables where table_name = "
                     "'imposto'"),
            "0");
  const std::vector<std::string> ipi = {"--param", "pImposto=2"};
  ASSERT_EQ(RunOn(book.string(), PathText("arquivo.txt"), ipi).status, 0);
  const HostResult server = RunOn(url, PathText("servidor.txt"), ipi);
  ASSERT_EQ(server.status, 0) << server.err;
  EXPECT_EQ(ReadFile(Path("servidor.txt")), ReadFile(Path("arquivo.txt")));
  EXPECT_THAT(ReadFile(Path("servidor.txt")), HasSubstr("Imposto: 2 · CFOPs: todos"));
}

// Worker processes on a server read the host's snapshot: the files of --jobs are those of one
// process, which are those of the SQLite file.
// The tax rows' values judged on the report's read say what the check in SQL says (a selection
// of every establishment takes that check), in the server's own forms of the values.
TEST_F(ServerHostTest, BadValuesAreSaidAsTheCheckInSqlSaysThem) {
  const std::string url = CopyOfDemo();
  const auto first_rows = [](const std::string& table, int company, int rows) {
    return " where ctid in (select ctid from " + table +
           " where CODIGOEMPRESA = " + std::to_string(company) + " order by ctid limit " +
           std::to_string(rows) + ")";
  };
  const std::vector<std::string> period = {"--param", "pDataInicial=01/01/2026", "--param",
                                           "pDataFinal=30/06/2026"};
  for (const std::string& sql : {"update LCTOFISSAIIMPOSTO set CODIGOOPERACAOFIS = null" +
                                     first_rows("LCTOFISSAIIMPOSTO", 2, 3),
                                 "update LCTOFISENTIMPOSTO set VALORCONTABIL = 10000000000000" +
                                     first_rows("LCTOFISENTIMPOSTO", 3, 1) +
                                     "; update LCTOFISENTIMPOSTO set ALIQIMPOSTO = " + "12345.5" +
                                     first_rows("LCTOFISENTIMPOSTO", 1, 2)}) {
    SCOPED_TRACE(sql);
    OpenConnection(url, false)->ExecuteScript(sql);
    const HostResult on_the_read = RunOn(url, PathText("r.txt"), period);
    std::vector<std::string> selected = period;
    for (const char* arg : {"--param", "pCodigoEstab=0-999999999"}) selected.push_back(arg);
    const HostResult in_sql = RunOn(url, PathText("s.txt"), selected);
    EXPECT_EQ(on_the_read.status, in_sql.status);
    EXPECT_EQ(on_the_read.err, in_sql.err);
    EXPECT_THAT(on_the_read.err, HasSubstr("LCTOFIS"));
  }
}

TEST_F(ServerHostTest, JobsOnAServerWriteTheFilesOfOneProcess) {
  const std::string url = CopyOfDemo();
  const auto run_into = [&](const std::string& database, const std::string& folder,
                            const std::string& jobs) {
    std::filesystem::create_directory(Path(folder));
    std::vector<std::string> args = {"run",    "--db", database,  "--now",    kNow,
                                     "--jobs", jobs,   "--param", "pModelo=1"};
    for (const std::string name : {"r.pdf", "r.txt", "e-{empresa}.txt"}) {
      args.insert(args.end(), {"--out", PathText(folder + "/" + name)});
    }
    const HostResult result = Host(args);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Path(folder))) {
      files.push_back(entry.path().filename().string() + "\n" + ReadFile(entry.path()));
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  const auto file = run_into(DemoDatabase().string(), "arquivo", "1");
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(run_into(url, "um", "1"), file);
  EXPECT_EQ(run_into(url, "tres", "3"), file);
}

TEST_F(ServerHostTest, InitAndDemoWorkOnAServer) {
  const std::string url = NewDatabaseUrl();
  const HostResult init = Host({"init", "--db", url, "--partitioned"});
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_THAT(init.out, HasSubstr("particionados por empresa"));
  EXPECT_EQ(ScalarOn(url, "select count(*) from EMPRESA"), "0");
  const HostResult again = Host({"init", "--db", url});
  EXPECT_EQ(again.status, 2);
  EXPECT_THAT(again.err, HasSubstr("já contém as tabelas EMPRESA"));
  const HostResult copy = Host({"copy", "--from", DemoDatabase().string(), "--to", url});
  EXPECT_EQ(copy.status, 2);
  EXPECT_THAT(copy.err, HasSubstr("já contém as tabelas"));

  const std::string demo = NewDatabaseUrl();
  const HostResult written = Host({"demo", "--db", demo, "--rows", "300"});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(ScalarOn(demo,
                     "select (select count(*) from LCTOFISENTIMPOSTO) + "
                     "(select count(*) from LCTOFISSAIIMPOSTO)"),
            "300");
  EXPECT_EQ(RunOn(demo, PathText("demo.txt")).status, 0);

  const HostResult file = Host({"init", "--db", PathText("livro.sqlite"), "--partitioned"});
  EXPECT_EQ(file.status, 2);
  EXPECT_THAT(file.err, HasSubstr("só existe no PostgreSQL"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"demo.txt"});
}

struct ServerFailure {
  const char* name;
  std::string url;
  int status;
  std::vector<std::string> mentions;
};

TEST_F(ServerHostTest, FailuresExitWithTheServersTextAndWriteNothing) {
  PgTestServer& server = Server();
  server.Admin(
      "do $$ begin create role nrw_senha login password 'correta'; "
      "exception when duplicate_object or unique_violation then null; end $$;");
  const std::string empty = NewDatabaseUrl();  // no tables
  const std::string socket = server.SocketDir();
  const std::vector<ServerFailure> cases = {
      {"not_running",
       "postgresql:///livros?host=" + socket + "&port=1",
       1,
       {"não está em execução", "No such file or directory"}},
      {"unknown_host",
       "postgresql://nrw-host-inexistente.invalid/livros",
       1,
       {"servidor desconhecido", "nrw-host-inexistente.invalid"}},
      {"authentication",
       server.TcpUrl("postgres", "nrw_senha"),
       1,
       {"autenticação recusada", "password authentication failed"}},
      {"missing_database", server.Url("nao_existe"), 1, {"\"nao_existe\" does not exist"}},
      // Found before any statement of the report: said as the book check says it.
      {"missing_table", empty, 1, {"não tem as tabelas do relatório", "nrwhost init --db"}},
      {"malformed_url", "postgresql://localhost/livros?nada=1", 2, {"nrwhost: ", "nada"}},
      {"password_in_url",
       "postgresql://contador:s3gredo@localhost/livros",
       2,
       {"PGPASSFILE", "PGPASSWORD", "PGSERVICE", "contador:****@"}},
  };
  ::setenv("PGPASSWORD", "errada", 1);
  for (const ServerFailure& c : cases) {
    SCOPED_TRACE(c.name);
    const HostResult result = RunOn(c.url, PathText("r.txt"), {"--trace", PathText("r.jsonl")});
    EXPECT_EQ(result.status, c.status) << result.err;
    for (const std::string& mention : c.mentions) EXPECT_THAT(result.err, HasSubstr(mention));
    EXPECT_THAT(result.err, Not(HasSubstr("s3gredo")));
    EXPECT_THAT(result.err, Not(HasSubstr("errada")));
    EXPECT_EQ(SplitLines(result.err).size(), 1u) << result.err;
    EXPECT_EQ(Entries(), std::vector<std::string>{}) << "nothing written";
  }
  ::unsetenv("PGPASSWORD");
}

// Holds an exclusive lock on the entry documents, so that a run blocks on its first statement
// there; `Blocked` waits for a run of nrwhost to be waiting on it.
class TableLock {
 public:
  explicit TableLock(const std::string& url) : connection_(OpenConnection(url, false)) {
    connection_->BeginTransaction();
    connection_->ExecuteScript("lock table LCTOFISENT in access exclusive mode");
  }
  ~TableLock() {
    try {
      connection_->Rollback();
    } catch (const std::exception&) {
      // The lock dies with its connection anyway.
    }
  }

  bool Blocked(const std::string& database) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (WaitingHosts(database) == "1") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string WaitingHosts(const std::string& database) const {
    // Within a transaction the server keeps the activity it first showed: ask it afresh.
    connection_->ExecuteScript("select pg_stat_clear_snapshot()");
    const auto statement = connection_->Prepare(
        "select count(*) from pg_stat_activity where datname = $1 and "
        "application_name = 'nrwhost' and wait_event_type = 'Lock'");
    statement->BindText(0, database);
    statement->Step();
    const std::string count(statement->ColumnText(0));
    statement->Reset();
    return count;
  }
  // The server process of the run of nrwhost waiting on the lock.
  int WaitingHostPid(const std::string& database) const {
    connection_->ExecuteScript("select pg_stat_clear_snapshot()");
    const auto statement = connection_->Prepare(
        "select pid from pg_stat_activity where datname = $1 and application_name = 'nrwhost' "
        "and wait_event_type = 'Lock'");
    statement->BindText(0, database);
    const int pid = statement->Step() ? static_cast<int>(statement->ColumnInt64(0)) : -1;
    statement->Reset();
    return pid;
  }
  IConnection& Connection() { return *connection_; }

 private:
  std::unique_ptr<IConnection> connection_;
};

TEST_F(ServerHostTest, ALostConnectionFailsTheRunAndWritesNothing) {
  const std::string name = Server().NewDatabase("perdida");
  const std::string url = Server().Url(name);
  ASSERT_EQ(Host({"copy", "--from", DemoDatabase().string(), "--to", url}).status, 0);
  TableLock lock(url);
  BackgroundHost run({"run", "--db", url, "--out", PathText("r.txt"), "--out", PathText("r.pdf")},
                     dir_);
  ASSERT_TRUE(lock.Blocked(name));
  lock.Connection().ExecuteScript(
      "select pg_terminate_backend(pid) from pg_stat_activity where datname = '" + name +
      "' and application_name = 'nrwhost' and pid <> pg_backend_pid()");
  const HostResult result = run.Wait();
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("A conexão com o servidor PostgreSQL " + url + " foi perdida"));
  EXPECT_EQ(Entries(), std::vector<std::string>{}) << "nothing written";
}

TEST_F(ServerHostTest, CtrlCCancelsTheStatementOnTheServer) {
  const std::string name = Server().NewDatabase("ctrlc");
  const std::string url = Server().Url(name);
  ASSERT_EQ(Host({"copy", "--from", DemoDatabase().string(), "--to", url}).status, 0);
  TableLock lock(url);
  BackgroundHost run({"run", "--db", url, "--out", PathText("r.txt")}, dir_);
  ASSERT_TRUE(lock.Blocked(name));
  run.Signal(SIGINT);
  const HostResult result = run.Wait();
  EXPECT_EQ(result.status, 130) << "128 + SIGINT, as a shell reports it";
  EXPECT_THAT(result.err, HasSubstr("interrompida pelo usuário"));
  EXPECT_THAT(result.err, HasSubstr("canceling statement due to user request"));
  // The server no longer runs the statement, although the lock is still held.
  EXPECT_EQ(lock.WaitingHosts(name), "0");
  EXPECT_EQ(Entries(), std::vector<std::string>{}) << "nothing written";
}

// Continues a stopped process when the scope ends, whatever the test found.
class TStopped {
 public:
  explicit TStopped(int pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
  ~TStopped() { ::kill(pid_, SIGCONT); }
  TStopped(const TStopped&) = delete;
  TStopped& operator=(const TStopped&) = delete;

 private:
  int pid_;
};

// A server process that stops answering (SIGSTOP) never answers the cancel: the first signal
// still ends the run as any interrupt does, after the server's time to answer.
TEST_F(ServerHostTest, TheFirstSignalEndsTheRunWhenTheServerStopsAnswering) {
  const std::string name = Server().NewDatabase("parado");
  const std::string url = Server().Url(name);
  ASSERT_EQ(Host({"copy", "--from", DemoDatabase().string(), "--to", url}).status, 0);
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(signal);
    TableLock lock(url);
    BackgroundHost run({"run", "--db", url, "--out", PathText("r.txt")}, dir_);
    ASSERT_TRUE(lock.Blocked(name));
    const TStopped stopped(lock.WaitingHostPid(name));
    run.Signal(signal);
    const HostResult result = run.Wait();
    EXPECT_EQ(result.status, status) << result.err;
    EXPECT_THAT(result.err, HasSubstr("Execução interrompida"));
    EXPECT_EQ(Entries(), std::vector<std::string>{}) << "nothing written";
  }
}

struct SchemaCase {
  const char* name;
  const char* book;     // the schema of the book; not public: named in the URL's options
  const char* other;    // the schema of the impostors ({role}: the one named after the role)
  const char* setting;  // the reader role's search_path, or none
  bool odbc = false;    // the reader reads through the PostgreSQL ODBC driver
};

class PinnedSchemaTest : public ServerHostTest, public ::testing::WithParamInterface<SchemaCase> {};

// Another schema on the reader's search_path holds a company table of its own and a view that
// multiplies the amounts by 1000: the report reads the book's schema only, and prints what the
// book's owner sees.
TEST_P(PinnedSchemaTest, TheReportReadsOnlyTheBooksSchema) {
  const SchemaCase& schema = GetParam();
  const std::string name = Server().NewDatabase("esquema");
  const std::string role = "leitor_" + name;
  const std::string book = schema.book;
  const std::string other = Replaced(schema.other, "{role}", role);
  const std::string options = book == "public" ? "" : "&options=-csearch_path%3D" + book;
  if (book != "public") Server().Admin("create schema " + book, name);
  ASSERT_EQ(Host({"copy", "--from", DemoDatabase().string(), "--to", Server().Url(name) + options})
                .status,
            0);
  std::string sql = R"sql(
    create role {role} login;
    create schema if not exists {other};
    create table {other}.empresa as select * from {book}.empresa;
    update {other}.empresa set nomeempresa = 'Empresa de Mallory';
    do $$ declare columns text; begin
      select string_agg(case when column_name = 'valorcontabil' then 'valorcontabil * 1000 as '
                             || 'valorcontabil' else quote_ident(column_name) end, ', '
                        order by ordinal_position) into columns
        from information_schema.columns
       where table_schema = '{book}' and table_name = 'lctofissaiimposto';
      execute 'create view {other}.lctofissaiimposto as select ' || columns
              || ' from {book}.lctofissaiimposto';
    end $$;
    grant usage on schema {book}, {other} to {role};
    grant select on all tables in schema {book}, {other} to {role};
  )sql";
  if (std::string(schema.setting) != "") {
    sql += "alter role {role} set search_path = " + std::string(schema.setting) + ";";
  }
  Server().Admin(
      Replaced(Replaced(Replaced(sql, "{role}", role), "{other}", other), "{book}", book), name);

  const HostResult owner = RunOn(Server().Url(name) + options, PathText("dono.txt"));
  ASSERT_EQ(owner.status, 0) << owner.err;
  const std::string reader_url =
      schema.odbc ? nrw::test_support::PostgresOdbcTarget(name, role) +
                        (book == "public" ? "" : ";pqopt={options=-csearch_path=" + book + "}")
                  : Server().Url(name, role) + options;
  const HostResult reader = RunOn(reader_url, PathText("r.txt"));
  ASSERT_EQ(reader.status, 0) << reader.err;
  EXPECT_TRUE(ReadFile(Path("r.txt")) == ReadFile(Path("dono.txt")))
      << "the reader prints what the book's owner prints";
  EXPECT_THAT(ReadFile(Path("r.txt")), Not(HasSubstr("Mallory")));
  const HostResult check = Host({"check", "--db", reader_url});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_THAT(check.out, HasSubstr("O banco está pronto para o relatório."));
}

INSTANTIATE_TEST_SUITE_P(
    Schemas, PinnedSchemaTest,
    ::testing::Values(
        SchemaCase{"ARoleSearchPathWithAnotherSchemaFirst", "public", "mallory", "mallory, public"},
        SchemaCase{"ASchemaNamedAfterTheRole", "public", "{role}", ""},
        SchemaCase{"TheUrlsSchemaBeforeTheRoles", "livros", "public", "public, livros"},
        SchemaCase{"ARoleSearchPathWithAnotherSchemaFirstOverOdbc", "public", "mallory",
                   "mallory, public", true},
        SchemaCase{"ASchemaNamedAfterTheRoleOverOdbc", "public", "{role}", "", true},
        SchemaCase{"TheDriversSchemaBeforeTheRolesOverOdbc", "livros", "public", "public, livros",
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nrw::nrwhost::test_support
