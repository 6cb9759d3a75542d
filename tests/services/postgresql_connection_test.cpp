// The PostgreSQL connection on the test server: URLs and passwords, failures to connect, bound
// values and result kinds, streamed results, the read-only snapshot, a lost connection, a
// cancelled statement and COPY.
#include "nrw/data/postgresql_connection.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "data/pg_copy.h"
#include "nrw/data/client_dataset.h"
#include "nrw/data/server_url.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/services/data_services.h"
#include "support/fiscal_database.h"
#include "support/pg_test_server.h"

namespace nrw {
namespace {

using test_support::PgTestServer;
using test_support::RowsAsText;
using ::testing::HasSubstr;
using ::testing::Not;

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

// Sets an environment variable for the scope and puts the earlier value back.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TScopedEnv() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

class PostgreSQLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    PgTestServer& server = PgTestServer::Instance();
    database_ = server.NewDatabase("conexao");
    server.Admin(
        "create table T (ID INTEGER, NOME VARCHAR(20), VALOR DECIMAL(18,2), DATA DATE, "
        "QUANDO TIMESTAMP, GRANDE BIGINT, ATIVO BOOLEAN, TAXA DOUBLE PRECISION);"
        "insert into T values (1, 'um', 10.5, '2026-01-31', '2026-01-31 10:20:30', 5000000000, "
        "true, 0.25), (2, null, null, null, null, null, null, null);",
        database_);
  }
  static std::string Url() { return PgTestServer::Instance().Url(database_); }

  static inline std::string database_;
};

TEST(ServerUrlTest, APasswordInTheUrlIsRefusedAndNeverShown) {
  for (const std::string url :
       {"postgresql://contador:s3gr%65do@localhost/livros", "postgres://contador:s3gredo@h:5432/l",
        "postgresql://localhost/livros?user=contador&password=s3gredo",
        "postgresql://localhost/livros?user=contador&pass%77ord=s3gredo"}) {
    SCOPED_TRACE(url);
    const std::string message = ErrorOf([&] { CheckServerUrl(url); });
    for (const char* place : {"PGPASSFILE", "PGPASSWORD", "PGSERVICE"}) {
      EXPECT_THAT(message, HasSubstr(place));
    }
    EXPECT_THAT(message, HasSubstr("****"));
    EXPECT_THAT(message, Not(HasSubstr("s3gr")));
    EXPECT_THROW(OpenConnection(url, true), EServerUrlError);
  }
}

TEST(ServerUrlTest, AUrlLibpqCannotReadIsRefusedNamingIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"postgresql://localhost/livros?nada=1", "nada"},
      {"postgresql://[::1/livros", "postgresql://[::1/livros"},
      {"postgresql://u:p%zzw@localhost/livros", "****"},
  };
  for (const auto& [url, mention] : cases) {
    SCOPED_TRACE(url);
    const std::string message = ErrorOf([&] { CheckServerUrl(url); });
    EXPECT_THAT(message, HasSubstr(mention));
    EXPECT_THAT(message, Not(HasSubstr("p%zzw")));
  }
  EXPECT_NO_THROW(CheckServerUrl("postgresql:///livros?host=/run/postgresql&port=5433"));
  EXPECT_NO_THROW(CheckServerUrl("postgresql://contador@db.exemplo:5432/livros"));
}

TEST_F(PostgreSQLTest, FailuresToConnectNameTheUrlTheCauseAndTheServersText) {
  PgTestServer& server = PgTestServer::Instance();
  server.Admin(
      "do $$ begin create role nrw_senha login password 'correta'; "
      "exception when duplicate_object or unique_violation then null; end $$;");
  const std::string port = std::to_string(server.Port());
  struct TCase {
    std::string Url;
    std::string Cause;
    std::string ServerText;
  };
  const std::vector<TCase> cases = {
      {"postgresql:///" + database_ + "?host=" + server.SocketDir() + "&port=1",
       "não está em execução", "No such file or directory"},
      {"postgresql://nrw-host-inexistente.invalid/livros", "servidor desconhecido",
       "nrw-host-inexistente.invalid"},
      {server.TcpUrl(database_, "nrw_senha"), "autenticação recusada",
       "password authentication failed"},
      {server.Url("nao_existe"), "não existe", "\"nao_existe\" does not exist"},
  };
  const TScopedEnv password("PGPASSWORD", "errada");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Url);
    const std::string message = ErrorOf([&] { OpenConnection(c.Url, true); });
    EXPECT_THAT(message, HasSubstr("Não foi possível conectar ao servidor PostgreSQL " + c.Url));
    EXPECT_THAT(message, HasSubstr(c.Cause));
    EXPECT_THAT(message, HasSubstr(c.ServerText));
    EXPECT_THAT(message, Not(HasSubstr("errada")));
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

TEST_F(PostgreSQLTest, LibpqFindsThePasswordInItsOwnFile) {
  const test_support::TTempDir dir;
  const std::string file = dir.File("pgpass");
  std::ofstream(file) << "127.0.0.1:" << PgTestServer::Instance().Port()
                      << ":*:nrw_senha:correta\n";
  ::chmod(file.c_str(), 0600);
  PgTestServer::Instance().Admin(
      "do $$ begin create role nrw_senha login password 'correta'; "
      "exception when duplicate_object or unique_violation then null; end $$;");
  const TScopedEnv passfile("PGPASSFILE", file);
  const auto connection =
      OpenConnection(PgTestServer::Instance().TcpUrl(database_, "nrw_senha"), true);
  EXPECT_EQ(connection->Dialect(), "postgresql");
}

TEST_F(PostgreSQLTest, ResultKindsValuesAndNulls) {
  const auto connection = OpenConnection(Url(), true);
  TnClientDataSet ds;
  connection->Query(
      "select ID, NOME, VALOR, DATA, QUANDO, GRANDE, ATIVO, TAXA, count(*) over () N "
      "from T order by ID",
      {}, ds);
  const std::vector<TFieldType> kinds = {
      TFieldType::ftInteger, TFieldType::ftString,   TFieldType::ftFloat,
      TFieldType::ftDate,    TFieldType::ftDateTime, TFieldType::ftLargeint,
      TFieldType::ftBoolean, TFieldType::ftFloat,    TFieldType::ftLargeint};
  ASSERT_EQ(ds.FieldCount(), static_cast<int>(kinds.size()));
  for (int i = 0; i < ds.FieldCount(); ++i) EXPECT_EQ(ds.Fields(i).DataType(), kinds[i]) << i;
  EXPECT_EQ(test_support::FieldNames(ds),
            (std::vector<std::string>{"ID", "NOME", "VALOR", "DATA", "QUANDO", "GRANDE", "ATIVO",
                                      "TAXA", "N"}));
  ds.First();
  EXPECT_EQ(ds.FieldByName("VALOR").AsFloat(), 10.5);
  EXPECT_EQ(ds.FieldByName("DATA").AsDateTime().Value, EncodeDate(2026, 1, 31).Value);
  EXPECT_EQ(DateToISO(ds.FieldByName("QUANDO").AsDateTime()), "2026-01-31 10:20:30");
  EXPECT_EQ(ds.FieldByName("GRANDE").AsLargeInt(), 5000000000);
  EXPECT_TRUE(ds.FieldByName("ATIVO").AsBoolean());
  ds.Next();
  for (int i = 1; i < 8; ++i) EXPECT_TRUE(ds.Fields(i).IsNull()) << i;
}

TEST_F(PostgreSQLTest, NamedParametersBindByFirstAppearanceWithTheirTypes) {
  const auto connection = OpenConnection(Url(), true);
  const TDefaultConnectionScope scope(*connection);
  // :data is used twice and binds one value; dates compare as dates, texts as the column's type.
  const auto ds = ExecutarSQL(
      "select ID from T where DATA between :data and :data and NOME = :nome and VALOR > :valor "
      "and GRANDE = :grande",
      {Variant(EncodeDate(2026, 1, 31)), Variant("um"), Variant(10.0),
       Variant(int64_t{5000000000})});
  EXPECT_EQ(RowsAsText(*ds), std::vector<std::string>{"1"});
  const auto typed =
      ExecutarSQL("select :d D, :t T, :n N, :b B",
                  {Variant(EncodeDate(2026, 2, 1)), Variant("x"), Variant(), Variant(true)});
  EXPECT_EQ(typed->FieldByName("D").DataType(), TFieldType::ftDate);
  EXPECT_TRUE(typed->FieldByName("N").IsNull());
  EXPECT_TRUE(typed->FieldByName("B").AsBoolean());
  EXPECT_THAT(ErrorOf([&] { ExecutarSQL("select :a + :b", {Variant(1)}); }),
              HasSubstr("2 parâmetro(s) (:a, :b)"));
}

TEST_F(PostgreSQLTest, LargeResultsStreamAndOneStatementReadsAtATime) {
  const auto connection = OpenConnection(Url(), true);
  TnClientDataSet ds;
  connection->Query("select g N, 'linha ' || g TEXTO from generate_series(1, 200000) g", {}, ds);
  EXPECT_EQ(ds.RecordCount(), 200000);

  const auto first = connection->Prepare("select g from generate_series(1, 3) g");
  ASSERT_TRUE(first->Step());
  EXPECT_THAT(ErrorOf([&] { connection->Prepare("select 1"); }),
              HasSubstr("Outro comando ainda está lendo linhas"));
  first->Reset();  // drops the rows still to come
  TnClientDataSet after;
  connection->Query("select 7 SETE", {}, after);
  EXPECT_EQ(RowsAsText(after), std::vector<std::string>{"7"});
  EXPECT_EQ(first->Step() ? first->ColumnInt64(0) : 0, 1) << "a reset statement runs again";
}

// A read-only connection reads a query through COPY when its values are numbers or dates, and
// through a cursor in batches when a text is bound: either way every row, in order, at and around
// the batches' edges, a statement left half read and run again, an error in a later row.
TEST_F(PostgreSQLTest, QueriesReadInBatchesGiveEveryRowInOrder) {
  for (const bool text_bound : {false, true}) {
    SCOPED_TRACE(text_bound ? "cursor" : "COPY");
    // The error at the end fails the connection's transaction: a connection each.
    const auto connection = OpenConnection(Url(), true);
    const auto bind_second = [&](IStatement& statement) {
      if (text_bound) {
        statement.BindText(1, "x");
      } else {
        statement.BindInt64(1, 1);
      }
    };
    for (const int rows : {0, 1, 8191, 8192, 8193, 20000}) {
      SCOPED_TRACE(rows);
      const auto statement = connection->Prepare(
          "select g, 'linha ' || g from generate_series(1, $1) g where $2::text is not null "
          "order by g");
      statement->BindInt64(0, rows);
      bind_second(*statement);
      int read = 0;
      bool in_order = true;
      while (statement->Step()) {
        ++read;
        in_order = in_order && statement->ColumnInt64(0) == read &&
                   statement->ColumnText(1) == "linha " + std::to_string(read);
      }
      EXPECT_EQ(read, rows);
      EXPECT_TRUE(in_order);
      EXPECT_FALSE(statement->Step()) << "the end stays the end";
    }

    const auto half = connection->Prepare(
        "select g from generate_series(1, 30000) g where $1 = 1 and $2::text is not null");
    half->BindInt64(0, 1);
    bind_second(*half);
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(half->Step());
    EXPECT_EQ(half->ColumnInt64(0), 10000);
    half->Reset();
    ASSERT_TRUE(half->Step()) << "a statement left half read runs again";
    EXPECT_EQ(half->ColumnInt64(0), 1);
    half->Reset();
    TnClientDataSet after;
    connection->Query("select 7 SETE", {}, after);
    EXPECT_EQ(RowsAsText(after), std::vector<std::string>{"7"}) << "the connection reads on";

    const auto failing = connection->Prepare(
        "select 1 / (20000 - g) from generate_series(1, 30000) g where $2::text is not null "
        "and $1 = 1");
    failing->BindInt64(0, 1);
    bind_second(*failing);
    const std::string message = ErrorOf([&] {
      while (failing->Step()) {
      }
    });
    EXPECT_THAT(message, HasSubstr("division by zero"));
    EXPECT_THAT(message, HasSubstr("select 1 / (20000 - g)"));
  }
}

// Texts come back whole through COPY, whatever tabs, line breaks and backslashes they hold.
TEST_F(PostgreSQLTest, TextsReadThroughCopyKeepTabsLineBreaksAndBackslashes) {
  const auto connection = OpenConnection(Url(), true);
  const auto statement = connection->Prepare(
      R"(select E'a\\tb\tc\nd\re\\' T, '' VAZIO, null::text NULO, E'\\N' BARRA_N, )"
      R"('ação' ACENTOS where $1 = 1)");
  statement->BindInt64(0, 1);
  ASSERT_TRUE(statement->Step());
  EXPECT_EQ(statement->ColumnText(0), "a\\tb\tc\nd\re\\");
  EXPECT_EQ(statement->ValueClass(1), TValueClass::vcText);
  EXPECT_EQ(statement->ColumnText(1), "");
  EXPECT_EQ(statement->ValueClass(2), TValueClass::vcNull);
  EXPECT_EQ(statement->ColumnText(3), "\\N");
  EXPECT_EQ(statement->ColumnText(4), "ação");
  EXPECT_FALSE(statement->Step());
}

// The rows of table L as the connection sees them.
int CountOfL(IConnection& connection) {
  TnClientDataSet ds;
  connection.Query("select count(*) N from L", {}, ds);
  return ds.FieldByName("N").AsInteger();
}

// Connections opened with a read-only connection's shared snapshot read its moment on its
// server, whatever was committed since, and only while it is open.
TEST_F(PostgreSQLTest, ASharedSnapshotIsReadByOtherConnectionsWhileItsOwnerIsOpen) {
  PgTestServer& server = PgTestServer::Instance();
  const std::string database = server.NewDatabase("partilhado");
  const std::string url = server.Url(database);
  const auto writer = OpenConnection(url, false);
  writer->ExecuteScript("create table L (X INTEGER); insert into L values (1);");

  // The first host of the list is not there: the snapshot names the one libpq reached.
  const std::string listed = "postgresql://nrw_admin@/" + database + "?host=/nonexistent/nrw," +
                             server.SocketDir() + "&port=" + std::to_string(server.Port()) + "," +
                             std::to_string(server.Port());
  auto owner = OpenConnection(listed, true);
  const TSharedSnapshot shared = AsPostgreSQL(*owner)->ShareSnapshot();
  EXPECT_EQ(shared.Host, server.SocketDir());
  EXPECT_EQ(shared.Port, std::to_string(server.Port()));
  writer->Execute("insert into L values (2)");
  EXPECT_EQ(CountOfL(*OpenPostgreSQLSnapshot(listed, shared)), 1) << "the owner's moment";
  EXPECT_EQ(CountOfL(*OpenConnection(url, true)), 2);
  owner.reset();
  EXPECT_THAT(ErrorOf([&] { OpenPostgreSQLSnapshot(url, shared); }), HasSubstr("snapshot"));
  TSharedSnapshot forged = shared;
  forged.Id = "1'; drop table L; --";
  EXPECT_THAT(ErrorOf([&] { OpenPostgreSQLSnapshot(url, forged); }),
              HasSubstr("Instantâneo inválido"));
  EXPECT_EQ(CountOfL(*writer), 2);
}

// A read-only connection's side readers (the book's checks side by side) read its moment; a
// writer has none.
TEST_F(PostgreSQLTest, ASideReaderReadsItsConnectionsSnapshot) {
  PgTestServer& server = PgTestServer::Instance();
  const std::string url = server.Url(server.NewDatabase("lado"));
  const auto writer = OpenConnection(url, false);
  writer->ExecuteScript("create table L (X INTEGER); insert into L values (1);");
  const auto reader = OpenConnection(url, true);
  EXPECT_EQ(CountOfL(*reader), 1);
  writer->Execute("insert into L values (2)");
  const auto side = reader->OpenSideReader();
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(CountOfL(*side), 1) << "the reader's moment";
  EXPECT_EQ(CountOfL(*OpenConnection(url, true)), 2);
  EXPECT_EQ(writer->OpenSideReader(), nullptr);
}

// A writer runs prepared statements one after another in its transaction, each read to its
// end (an import's way of writing).
TEST_F(PostgreSQLTest, AWriterRunsPreparedStatementsOneAfterAnother) {
  const std::string url = PgTestServer::Instance().Url(PgTestServer::Instance().NewDatabase("w"));
  const auto writer = OpenConnection(url, false);
  writer->ExecuteScript("create table L (X INTEGER);");
  writer->BeginTransaction();
  const auto insert = writer->Prepare("insert into L values ($1)");
  const auto largest = writer->Prepare("select max(X) from L");
  for (int i = 1; i <= 3; ++i) {
    insert->BindInt64(0, i);
    insert->Execute();
    ASSERT_TRUE(largest->Step());
    EXPECT_EQ(largest->ColumnInt64(0), i);
    EXPECT_FALSE(largest->Step());
    largest->Reset();
  }
  writer->Commit();
  TnClientDataSet ds;
  writer->Query("select count(*) N from L", {}, ds);
  EXPECT_EQ(ds.FieldByName("N").AsInteger(), 3);
}

TEST_F(PostgreSQLTest, AReadOnlyConnectionIsOneSnapshotAndWritesNothing) {
  const std::string database = PgTestServer::Instance().NewDatabase("instantaneo");
  const std::string url = PgTestServer::Instance().Url(database);
  const auto writer = OpenConnection(url, false);
  writer->ExecuteScript("create table L (X INTEGER); insert into L values (1);");

  const auto reader = OpenConnection(url, true);
  EXPECT_EQ(CountOfL(*reader), 1);
  writer->Execute("insert into L values ($1)", {Variant(2)});
  EXPECT_EQ(CountOfL(*reader), 1) << "the reader keeps its snapshot";
  EXPECT_EQ(CountOfL(*OpenConnection(url, true)), 2) << "a new run sees the new row";
  EXPECT_THAT(ErrorOf([&] { reader->Execute("insert into L values (3)"); }),
              HasSubstr("read-only transaction"));
}

TEST_F(PostgreSQLTest, AMissingTableNamesTheServersTextAndTheStatement) {
  const auto connection = OpenConnection(Url(), true);
  const std::string message = ErrorOf([&] { connection->Prepare("select * from NAO_EXISTE"); });
  EXPECT_THAT(message, HasSubstr("relation \"nao_existe\" does not exist"));
  EXPECT_THAT(message, HasSubstr("SQLSTATE 42P01"));
  EXPECT_THAT(message, HasSubstr("select * from NAO_EXISTE"));
}

TEST_F(PostgreSQLTest, ALostConnectionIsReportedAsSuch) {
  const auto connection = OpenConnection(Url(), true);
  const auto* server = dynamic_cast<TPostgreSQLConnection*>(connection.get());
  ASSERT_NE(server, nullptr);
  PgTestServer::Instance().Admin("select pg_terminate_backend(" +
                                 std::to_string(server->BackendPid()) + ")");
  const std::string message = ErrorOf([&] {
    TnClientDataSet ds;
    connection->Query("select 1", {}, ds);
  });
  EXPECT_THAT(message, HasSubstr("A conexão com o servidor PostgreSQL " + Url() + " foi perdida"));
}

extern "C" void CancelOnSignal(int /*signal*/) {
  CancelRunningServerStatement();
}

// Cancels this process's running statement as nrwhost's Ctrl-C does, from a signal handler, once
// the server runs it (a cancel that reaches the server before finds nothing to cancel); with
// `stop`, the server's process is stopped (SIGSTOP) first. A child process watches the server:
// a connection of this process would take the place of the running statement's.
class TCancelWhenRunning {
 public:
  TCancelWhenRunning(int backend, bool stop) : backend_(backend) {
    previous_ = std::signal(SIGUSR1, CancelOnSignal);
    watcher_ = ::fork();
    if (watcher_ != 0) return;
    const auto admin = OpenConnection(PgTestServer::Instance().Url("postgres"), false);
    for (int tries = 0; tries < 3000; ++tries) {
      TnClientDataSet ds;
      admin->Query("select count(*) N from pg_stat_activity where pid = $1 and state = 'active'",
                   {Variant(backend)}, ds);
      if (ds.FieldByName("N").AsInteger() == 1) {
        if (stop) ::kill(backend, SIGSTOP);
        ::kill(::getppid(), SIGUSR1);
        ::_exit(0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::_exit(1);
  }
  ~TCancelWhenRunning() {
    ::waitpid(watcher_, nullptr, 0);
    ::kill(backend_, SIGCONT);
    std::signal(SIGUSR1, previous_);
  }
  TCancelWhenRunning(const TCancelWhenRunning&) = delete;
  TCancelWhenRunning& operator=(const TCancelWhenRunning&) = delete;

 private:
  int backend_;
  pid_t watcher_ = -1;
  void (*previous_)(int) = SIG_DFL;
};

// A statement cancelled stops on the server, which says so; one whose server process stopped
// answering (SIGSTOP) has its connection cut once the server had its time to answer.
TEST_F(PostgreSQLTest, ACancelledStatementStopsOnTheServerOrIsCutOff) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "server process stopped" : "server answering");
    const auto connection = OpenConnection(Url(), true);
    const auto statement = connection->Prepare("select pg_sleep(60)");
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    {
      const TCancelWhenRunning cancel(AsPostgreSQL(*connection)->BackendPid(), stopped);
      message = ErrorOf([&] { statement->Step(); });
    }
    EXPECT_THAT(message, HasSubstr(stopped ? "foi perdida" : "cancelado no servidor"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
}

// A TCP address in front of the test server's socket, relaying the connections it accepts
// until Close: afterwards it accepts no more, and a new connection's first packet is dropped
// (`drop`: the queue of connections waiting to be accepted is full, as packets to a machine
// that is gone are lost) or the connection waits in that queue unanswered (as at a server whose
// postmaster is stopped). Its thread takes no signal: the test's handler runs on the test's.
class TRelay {
 public:
  explicit TRelay(bool drop) : drop_(drop) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, drop ? 0 : 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe(stop_) != 0) {
      throw std::runtime_error("relay: " + std::string(std::strerror(errno)));
    }
    port_ = ntohs(address.sin_port);
    sigset_t all;
    sigfillset(&all);
    sigset_t previous;
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    thread_ = std::thread([this] { Relay(); });
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  ~TRelay() {
    const char stop = 0;
    (void)!::write(stop_[1], &stop, 1);
    thread_.join();
    for (const int fd : {listener_, filler_, stop_[0], stop_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  TRelay(const TRelay&) = delete;
  TRelay& operator=(const TRelay&) = delete;

  std::string Url(const std::string& database) const {
    return "postgresql://nrw_admin@127.0.0.1:" + std::to_string(port_) + "/" + database +
           "?sslmode=disable&gssencmode=disable";
  }

  // No connection is accepted any more; with `drop`, the queue is filled.
  void Close() {
    accepting_.store(false);
    const char wake = 1;
    (void)!::write(stop_[1], &wake, 1);
    while (!closed_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!drop_) return;
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    if (::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("relay: " + std::string(std::strerror(errno)));
    }
  }

 private:
  int ServerSocket() const {
    const PgTestServer& server = PgTestServer::Instance();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = server.SocketDir() + "/.s.PGSQL." + std::to_string(server.Port());
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  // Each accepted connection and its server's, byte for byte both ways.
  void Relay() {
    std::vector<std::pair<int, int>> pairs;
    bool stop = false;
    while (!stop) {
      std::vector<pollfd> waited = {{stop_[0], POLLIN, 0}};
      if (accepting_.load()) waited.push_back({listener_, POLLIN, 0});
      for (const auto& [client, server] : pairs) {
        waited.push_back({client, POLLIN, 0});
        waited.push_back({server, POLLIN, 0});
      }
      if (!accepting_.load()) closed_.store(true);
      if (::poll(waited.data(), waited.size(), -1) < 0) continue;
      for (const pollfd& fd : waited) {
        if (fd.revents == 0) continue;
        if (fd.fd == stop_[0]) {
          char what = 0;
          (void)!::read(stop_[0], &what, 1);
          stop = what == 0;
        } else if (fd.fd == listener_) {
          const int client = ::accept(listener_, nullptr, nullptr);
          const int server = ServerSocket();
          if (client >= 0 && server >= 0) pairs.emplace_back(client, server);
        } else {
          for (auto& [client, server] : pairs) {
            if (fd.fd != client && fd.fd != server) continue;
            char bytes[16384];
            const ssize_t got = ::read(fd.fd, bytes, sizeof bytes);
            if (got > 0) {
              (void)!::write(fd.fd == client ? server : client, bytes, static_cast<size_t>(got));
            } else {
              ::close(client);
              ::close(server);
              client = server = -1;
            }
          }
        }
      }
      std::erase_if(pairs, [](const std::pair<int, int>& pair) { return pair.first < 0; });
    }
    for (const auto& [client, server] : pairs) {
      ::close(client);
      ::close(server);
    }
  }

  bool drop_;
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::atomic<bool> accepting_{true};
  std::atomic<bool> closed_{false};
  std::thread thread_;
};

// A cancel that cannot reach the server, because its address drops packets or because nothing
// there takes the request, is given the same time as one the server does not answer: the
// connection is cut then, and the signal handler returns.
TEST_F(PostgreSQLTest, ACancelThatCannotReachTheServerIsCutOffInTime) {
  for (const bool drop : {true, false}) {
    SCOPED_TRACE(drop ? "address dropping packets" : "nobody taking the request");
    TRelay relay(drop);
    const auto connection = OpenConnection(relay.Url(database_), true);
    const int backend = AsPostgreSQL(*connection)->BackendPid();
    relay.Close();
    const auto statement = connection->Prepare("select pg_sleep(60)");
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    {
      const TCancelWhenRunning cancel(backend, false);
      message = ErrorOf([&] { statement->Step(); });
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_THAT(message, HasSubstr("foi perdida"));
    EXPECT_GE(took, std::chrono::seconds(3));
    EXPECT_LT(took, std::chrono::seconds(30));
    PgTestServer::Instance().Admin("select pg_terminate_backend(" + std::to_string(backend) + ")");
  }
}

// TCP keepalives are on for every connection: a server that is gone is noticed in a minute.
TEST_F(PostgreSQLTest, KeepalivesAreOn) {
  const auto connection = OpenConnection(Url(), true);
  const TPostgreSQLConnection& server = *AsPostgreSQL(*connection);
  EXPECT_EQ(server.Option("keepalives"), "1");
  EXPECT_EQ(server.Option("keepalives_idle"), "30");
  EXPECT_EQ(server.Option("keepalives_interval"), "10");
  EXPECT_EQ(server.Option("keepalives_count"), "3");
}

TEST_F(PostgreSQLTest, CopyLoadsEveryKindOfTextAndAnAbortedCopyKeepsNothing) {
  const std::string database = PgTestServer::Instance().NewDatabase("copia");
  const auto connection = OpenConnection(PgTestServer::Instance().Url(database), false);
  connection->ExecuteScript("create table C (ID BIGINT, TEXTO VARCHAR(40), VALOR DECIMAL(18,2))");
  auto& server = dynamic_cast<TPostgreSQLConnection&>(*connection);
  {
    TPgCopyIn copy(server, "C", {"ID", "TEXTO", "VALOR"});
    const std::vector<std::string> texts = {"tab\there", "linha\nnova", "barra \\ N \\N", "ação",
                                            ""};
    for (size_t i = 0; i < texts.size(); ++i) {
      copy.AddInt64(static_cast<int64_t>(i));
      copy.AddText(texts[i]);
      copy.AddDouble(0.1 * static_cast<double>(i));
      copy.EndRow();
    }
    copy.AddNull();
    copy.AddNull();
    copy.AddNull();
    copy.EndRow();
    EXPECT_EQ(copy.Finish(), 6);
  }
  {
    TPgCopyIn aborted(server, "C", {"ID", "TEXTO", "VALOR"});
    aborted.AddInt64(99);
    aborted.AddText("perdida");
    aborted.AddDouble(1);
    aborted.EndRow();
  }
  TnClientDataSet ds;
  connection->Query("select ID, TEXTO, VALOR from C", {}, ds);
  EXPECT_EQ(RowsAsText(ds),
            (std::vector<std::string>{"0|tab\there|0", "1|linha\nnova|0,1", "2|barra \\ N \\N|0,2",
                                      "3|ação|0,3", "4||0,4", "||"}));
  EXPECT_THAT(ErrorOf([&] { TPgCopyIn(server, "NAO_EXISTE", {"X"}); }), HasSubstr("NAO_EXISTE"));
}

}  // namespace
}  // namespace nrw
