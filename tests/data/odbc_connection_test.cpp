// The ODBC connection against the SQLite connection on the same file: every query gives the
// same fields and rows through both; parameters, errors, transactions and data sources.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/named_params.h"
#include "nrw/data/client_dataset.h"
#include "nrw/data/connection.h"
#include "nrw/data/odbc_connection.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/exceptions.h"
#include "support/odbc_sources.h"
#include "support/scratch_dir.h"

namespace nrw {
namespace {

using test_support::ScratchDir;
using test_support::SqliteOdbcTarget;
using ::testing::HasSubstr;
using ::testing::Not;

// Each field as "NAME:kind", then each row as "v1|v2|..." in the dataset's order.
std::vector<std::string> Describe(TDataSet& dataset) {
  std::vector<std::string> lines;
  std::string fields;
  for (int f = 0; f < dataset.FieldCount(); ++f) {
    fields += dataset.Fields(f).FieldName() + ":" +
              std::to_string(static_cast<int>(dataset.Fields(f).DataType())) + " ";
  }
  lines.push_back(fields);
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    std::string row;
    for (int f = 0; f < dataset.FieldCount(); ++f) {
      const TField& field = dataset.Fields(f);
      row += (field.IsNull() ? std::string("<null>") : field.AsString()) + "|";
    }
    lines.push_back(row);
  }
  return lines;
}

class OdbcConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto writer = OpenConnection(path_.string(), false);
    writer->ExecuteScript(R"sql(
create table T (
  ID INTEGER, GRANDE BIGINT, VALOR DECIMAL(18,2), DATA DATE, MOMENTO DATETIME,
  NOME VARCHAR(20), ATIVO BOOLEAN, OBS TEXT);
insert into T values (1, 5000000000, 10.5, '2026-01-01', '2026-01-01 10:30:00', 'um', 1, null);
insert into T values (2, null, 100, '2026-01-15', null, 'operação', 0, 'x');
insert into T values (3, 7, null, '2026-01-31', null, null, null, null);
insert into T values (4, 8, 0.1, '2026-02-01', null, 'quatro', 1, null);
insert into T values (5, 9, 2.25, '2025-12-31', null, 'SAÍDA', 0, null);
)sql");
    sqlite_ = OpenConnection(path_.string(), true);
    odbc_ = OpenConnection(SqliteOdbcTarget(path_), true);
  }

  std::vector<std::string> Run(IConnection& connection, std::string_view sql,
                               const TVariantArray& params) {
    const TNamedStatement named = TranslateNamedParams(sql, connection);
    TnClientDataSet dataset;
    connection.Query(named.Text, params, dataset);
    return Describe(dataset);
  }

  ScratchDir dir_;
  std::filesystem::path path_ = dir_ / "odbc.sqlite";
  std::unique_ptr<IConnection> sqlite_;
  std::unique_ptr<IConnection> odbc_;
};

struct SameResultCase {
  const char* name;
  const char* sql;
  TVariantArray params;
};

class OdbcSameResult : public OdbcConnectionTest,
                       public ::testing::WithParamInterface<SameResultCase> {};

TEST_P(OdbcSameResult, AsTheSQLiteConnection) {
  const auto expected = Run(*sqlite_, GetParam().sql, GetParam().params);
  const auto actual = Run(*odbc_, GetParam().sql, GetParam().params);
  EXPECT_EQ(actual, expected);
  EXPECT_GT(expected.size(), 1u) << "the case reads at least one row";
}

INSTANTIATE_TEST_SUITE_P(
    Queries, OdbcSameResult,
    ::testing::Values(
        SameResultCase{"DeclaredKinds", "select * from T order by ID", {}},
        SameResultCase{"Expressions",
                       "select ID + 1 SOMA, VALOR * 2 DOBRO, cast('A' as varchar(1)) ORIGEM, null "
                       "NADA, case when ID = 1 then null else ID end TARDIO, case when ID < 3 "
                       "then null else VALOR end TARDIO_REAL, upper(NOME) || '!' TEXTO "
                       "from T order by ID",
                       {}},
        SameResultCase{"Aggregates",
                       "select ATIVO, count(*) N, sum(VALOR) TOTAL, max(DATA) ULTIMA, min(NOME) "
                       "PRIMEIRO from T group by ATIVO order by ATIVO",
                       {}},
        SameResultCase{"DatesBetween",
                       "select ID from T where DATA between :pDataInicial and :pDataFinal",
                       {Variant(EncodeDate(2026, 1, 1)), Variant(EncodeDate(2026, 1, 31))}},
        SameResultCase{"RepeatedName",
                       "select :b B, :a A, :B B2, :c C",
                       {Variant("operação"), Variant(int32_t{7}), Variant()}},
        SameResultCase{
            "EveryKindOfValue",
            "select ID from T where GRANDE = :g or VALOR = :v or NOME = :n or "
            "ATIVO = :b order by ID",
            {Variant(int64_t{5000000000}), Variant(0.1), Variant("SAÍDA"), Variant(false)}},
        SameResultCase{
            "NullBindsMatchNothing", "select count(*) N from T where NOME = :n", {Variant()}}),
    [](const auto& info) { return std::string(info.param.name); });

// A table made from a query declares its numbers NUM, which reads as text: the values keep the
// kinds SQLite stored them with (numbers or text), as through the SQLite connection.
TEST_F(OdbcConnectionTest, ValuesOfATableMadeFromAQueryKeepTheirKinds) {
  const std::string create = "create temp table C as select ID, VALOR * 1 V, NOME, DATA from T; ";
  const std::string query = "select * from temp.C order by ID";
  std::vector<std::vector<std::string>> results;
  // A temporary table is a change: a read-only connection refuses it.
  const auto writer = OpenConnection(SqliteOdbcTarget(path_), false);
  for (IConnection* connection : {sqlite_.get(), writer.get()}) {
    connection->ExecuteScript(create);
    const auto statement = connection->Prepare(query);
    std::vector<std::string> classes;
    while (statement->Step()) {
      for (int c = 0; c < statement->ColumnCount(); ++c) {
        // A number may come as an integer or a real (the driver types a column by its first
        // value); that it is a number, not text, is what the loaders rely on.
        const TValueClass value = statement->ValueClass(c);
        classes.push_back(value == TValueClass::vcNull   ? "null"
                          : value == TValueClass::vcText ? "text"
                                                         : "number");
      }
    }
    results.push_back(classes);
    EXPECT_EQ(Run(*connection, query, {}), Run(*sqlite_, query, {}));
  }
  EXPECT_EQ(results[1], results[0]);
}

TEST_F(OdbcConnectionTest, NumberedAndBareMarkersTakeTheirValues) {
  const auto statement = odbc_->Prepare("select ?2 A, ?1 B, ?2 C, ? D");
  ASSERT_EQ(statement->ParamCount(), 3);
  statement->BindText(0, "um");
  statement->BindInt64(1, 2);
  statement->BindDouble(2, 3.5);
  ASSERT_TRUE(statement->Step());
  EXPECT_EQ(statement->ColumnInt64(0), 2);
  EXPECT_EQ(statement->ColumnText(1), "um");
  EXPECT_EQ(statement->ColumnInt64(2), 2);
  EXPECT_DOUBLE_EQ(statement->ColumnDouble(3), 3.5);
  EXPECT_FALSE(statement->Step());
  statement->Reset();
  statement->BindText(0, "de novo");
  ASSERT_TRUE(statement->Step()) << "a reset statement runs again with its bindings";
  EXPECT_EQ(statement->ColumnText(1), "de novo");
}

TEST_F(OdbcConnectionTest, MarkersInsideQuotesAndCommentsAreText) {
  const auto statement = odbc_->Prepare("select '?1' A, ?1 B -- ?2\n, /* ? */ 'x' C");
  ASSERT_EQ(statement->ParamCount(), 1);
  statement->BindText(0, "valor");
  ASSERT_TRUE(statement->Step());
  EXPECT_EQ(statement->ColumnText(0), "?1");
  EXPECT_EQ(statement->ColumnText(1), "valor");
}

TEST_F(OdbcConnectionTest, DialectIsTheDatabaseBehindTheDriver) {
  EXPECT_EQ(odbc_->Dialect(), "sqlite");
  EXPECT_TRUE(odbc_->TableExists("t"));
  EXPECT_FALSE(odbc_->TableExists("NAO_EXISTE"));
}

TEST_F(OdbcConnectionTest, DriverErrorsNameTheProblemAndTheStatementsFirstLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"select * from NAO_EXISTE\nwhere ID = 1", "no such table: NAO_EXISTE"},
      {"select SEM_COLUNA from T\nwhere ID = 1", "no such column: SEM_COLUNA"},
      {"selec ID from T", "syntax error"},
      {"select 1; select 2", "mais de uma instrução"},
      {"-- nada", "vazio"},
  };
  for (const auto& [sql, driver] : cases) {
    try {
      TnClientDataSet dataset;
      odbc_->Query(sql, {}, dataset);
      FAIL() << "expected an error for " << sql;
    } catch (const EDatabaseError& e) {
      EXPECT_THAT(e.what(), HasSubstr(driver));
      EXPECT_THAT(e.what(), HasSubstr(sql.substr(0, sql.find('\n'))));
      EXPECT_THAT(e.what(), Not(HasSubstr("where ID = 1")));
    }
  }
}

TEST_F(OdbcConnectionTest, TransactionRollsBackUnlessCommitted) {
  const auto writer = OpenConnection(SqliteOdbcTarget(dir_ / "tx.sqlite"), false);
  writer->ExecuteScript(
      "create table V (X INTEGER); -- a script of two statements\n"
      "insert into V values (1);");
  {
    TTransaction transaction(*writer);
    writer->Execute("insert into V values (?1)", {Variant(int32_t{2})});
  }
  {
    TTransaction transaction(*writer);
    writer->Execute("insert into V values (?1)", {Variant(int32_t{3})});
    transaction.Commit();
  }
  TnClientDataSet dataset;
  writer->Query("select X from V order by X", {}, dataset);
  EXPECT_EQ(Describe(dataset), (std::vector<std::string>{"X:3 ", "1|", "3|"}));
}

// SQLite's driver takes no read-only request: the connection tells the database itself.
TEST_F(OdbcConnectionTest, AReadOnlyConnectionRefusesEveryChange) {
  const auto reader =
      OpenConnection(std::string("odbc:DRIVER={") + test_support::kSqliteOdbcDriver +
                         "};Database=" + path_.string(),
                     true);
  EXPECT_THROW(reader->Execute("insert into T (ID) values (99)"), EDatabaseError);
  EXPECT_THROW(reader->Execute("create table Y (A INTEGER)"), EDatabaseError);
  EXPECT_EQ(Run(*reader, "select count(*) N from T", {}),
            Run(*sqlite_, "select count(*) N from T", {}));
  EXPECT_EQ(Run(*sqlite_, "select count(*) N from T where ID = 99", {}).back(), "0|");
}

// A URI with mode=ro refuses writes at the file too, and still takes temporary tables.
TEST_F(OdbcConnectionTest, ReadOnlyUriRefusesWritesButKeepsTemporaryTables) {
  const auto reader =
      OpenConnection(std::string("odbc:DRIVER={") + test_support::kSqliteOdbcDriver +
                         "};Database=file:" + path_.string() + "?mode=ro",
                     true);
  EXPECT_THROW(reader->Execute("insert into T (ID) values (99)"), EDatabaseError);
  reader->Execute("PRAGMA query_only = 0");
  reader->Execute("create temp table X as select ID from T");
  EXPECT_EQ(Run(*reader, "select count(*) N from temp.X", {}),
            Run(*sqlite_, "select count(*) N from T", {}));
  EXPECT_EQ(Run(*sqlite_, "select count(*) N from T where ID = 99", {}).back(), "0|");
}

TEST_F(OdbcConnectionTest, DataSourceNameOpensTheSameDatabase) {
  const auto by_name = OpenConnection(test_support::SqliteOdbcDsn("livro_teste", path_), true);
  EXPECT_EQ(Run(*by_name, "select NOME from T order by ID", {}),
            Run(*sqlite_, "select NOME from T order by ID", {}));
  EXPECT_EQ(by_name->Target(), "odbc:DSN=livro_teste");
}

TEST(OdbcOpenTest, FailuresNameTheSourceButNeverThePassword) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"odbc:DRIVER={Nenhum Driver};UID=joao;PWD=segredo",
       "odbc:DRIVER={Nenhum Driver};UID=joao;PWD=***"},
      {"odbc:DSN=nao_existe;Password={se;gredo}", "odbc:DSN=nao_existe;Password=***"},
      {"odbc:", "Fonte de dados ODBC não informada"},
  };
  test_support::OdbcConfigFolder();
  for (const auto& [target, expected] : cases) {
    try {
      OpenConnection(target, true);
      FAIL() << "opened " << target;
    } catch (const EDatabaseError& e) {
      EXPECT_THAT(e.what(), HasSubstr(expected));
      EXPECT_THAT(e.what(), Not(HasSubstr("gredo")));
    }
  }
}

TEST(MaskConnectionStringTest, HidesEveryPasswordValue) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DSN=x", "DSN=x"},
      {"DSN=x;PWD=abc;UID=u", "DSN=x;PWD=***;UID=u"},
      {"Driver={A;B};pwd={x;}}y};Server=s", "Driver={A;B};pwd=***;Server=s"},
      {" PASSWORD = abc ", " PASSWORD =***"},
      {"", ""},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(MaskConnectionString(text), masked) << text;
}

}  // namespace
}  // namespace nrw
