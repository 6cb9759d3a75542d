#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "data/named_params.h"
#include "nrw/data/client_dataset.h"
#include "nrw/data/connection.h"
#include "nrw/data/sqlite_connection.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/services/data_services.h"
#include "support/fiscal_database.h"

namespace nrw {
namespace {

using test_support::FieldNames;
using test_support::RowsAsText;
using test_support::TTempDir;

// A database with one table of every declared kind, opened read only as a report would.
class SqlRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      const auto writer = OpenConnection(path_, false);
      writer->ExecuteScript(R"sql(
create table T (
  ID INTEGER, GRANDE BIGINT, VALOR DECIMAL(18,2), DATA DATE, MOMENTO DATETIME,
  NOME VARCHAR(20), ATIVO BOOLEAN, OBS TEXT);
insert into T values (1, 5000000000, 10.5, '2026-01-01', '2026-01-01 10:30:00', 'um', 1, null);
insert into T values (2, null, 100, '2026-01-15', null, 'dois', 0, 'x');
insert into T values (3, 7, null, '2026-01-31', null, null, null, null);
insert into T values (4, 8, 0.1, '2026-02-01', null, 'quatro', 1, null);
insert into T values (5, 9, 2.25, '2025-12-31', null, 'cinco', 0, null);
)sql");
    }
    connection_ = OpenConnection(path_, true);
    scope_ = std::make_unique<TDefaultConnectionScope>(*connection_);
  }

  std::unique_ptr<TnClientDataSet> Run(std::string_view sql, const TVariantArray& params) {
    return CheckedCast<TnClientDataSet>(ExecutarSQL(sql, params), "TnClientDataSet");
  }

  TTempDir dir_;
  std::string path_ = dir_.File("runner.sqlite");
  std::unique_ptr<IConnection> connection_;
  std::unique_ptr<TDefaultConnectionScope> scope_;
};

TEST(NamedParamsTest, DistinctNamesInOrderOfFirstAppearance) {
  TTempDir dir;
  const auto connection = OpenConnection(dir.File("p.sqlite"), false);
  const TNamedStatement named = TranslateNamedParams(
      "select :b, ':a' as texto, :A, :b -- :c\n, x::int, /* :d */ :e", *connection);
  EXPECT_EQ(named.Text, "select ?1, ':a' as texto, ?2, ?1 -- :c\n, x::int, /* :d */ ?3");
  EXPECT_EQ(named.Names, (std::vector<std::string>{"b", "A", "e"}));
}

TEST_F(SqlRunnerTest, RepeatedNameTakesTheSameValue) {
  const auto ds = Run("select :b B, :a A, :B B2", {Variant("primeiro"), Variant(int32_t{7})});
  ASSERT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->FieldByName("B").AsString(), "primeiro");
  EXPECT_EQ(ds->FieldByName("A").AsInteger(), 7);
  EXPECT_EQ(ds->FieldByName("B2").AsString(), "primeiro");
}

TEST_F(SqlRunnerTest, CountOfDistinctNamesMustMatchTheValues) {
  for (const TVariantArray& params :
       {TVariantArray{Variant(int32_t{1})},
        TVariantArray{Variant(int32_t{1}), Variant(int32_t{2}), Variant(int32_t{3})}}) {
    try {
      Run("select * from T where ID = :a or ID = :b or ID = :a", params);
      FAIL() << "expected an error for " << params.size() << " values";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("2 parâmetro(s) (:a, :b)"), std::string::npos)
          << e.what();
    }
  }
}

TEST_F(SqlRunnerTest, DatesBindAsIsoTextSoBetweenIncludesBothEnds) {
  const auto ds = Run("select ID from T where DATA between :pDataInicial and :pDataFinal",
                      {Variant(EncodeDate(2026, 1, 1)), Variant(EncodeDate(2026, 1, 31))});
  EXPECT_EQ(RowsAsText(*ds), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(SqlRunnerTest, DeclaredTypesGiveTheFieldKinds) {
  const auto ds = Run(
      "select ID, GRANDE, VALOR, DATA, MOMENTO, NOME, ATIVO, OBS, ID + 1 SOMA, VALOR * 2 DOBRO, "
      "cast('A' as varchar(1)) ORIGEM, null NADA, case when ID = 1 then null else ID end TARDIO "
      "from T order by ID",
      {});
  const std::vector<std::pair<std::string, TFieldType>> expected = {
      {"ID", TFieldType::ftInteger},       {"GRANDE", TFieldType::ftLargeint},
      {"VALOR", TFieldType::ftFloat},      {"DATA", TFieldType::ftDate},
      {"MOMENTO", TFieldType::ftDateTime}, {"NOME", TFieldType::ftString},
      {"ATIVO", TFieldType::ftBoolean},    {"OBS", TFieldType::ftString},
      {"SOMA", TFieldType::ftLargeint},    {"DOBRO", TFieldType::ftFloat},
      {"ORIGEM", TFieldType::ftString},    {"NADA", TFieldType::ftString},
      {"TARDIO", TFieldType::ftLargeint},
  };
  ASSERT_EQ(ds->FieldCount(), static_cast<int>(expected.size()));
  for (const auto& [name, type] : expected) {
    EXPECT_EQ(ds->FieldByName(name).DataType(), type) << name;
  }
  ds->First();
  EXPECT_EQ(ds->FieldByName("GRANDE").AsLargeInt(), 5000000000);
  EXPECT_EQ(ds->FieldByName("VALOR").AsString(), "10,5");
  EXPECT_EQ(ds->FieldByName("DATA").AsString(), "01/01/2026");
  EXPECT_EQ(ds->FieldByName("MOMENTO").AsString(), "01/01/2026 10:30");
  EXPECT_TRUE(ds->FieldByName("ATIVO").AsBoolean());
  EXPECT_EQ(ds->FieldByName("ORIGEM").AsString(), "A");
  EXPECT_TRUE(ds->FieldByName("TARDIO").IsNull());
  ds->Next();
  EXPECT_EQ(ds->FieldByName("TARDIO").AsInteger(), 2);
  EXPECT_FALSE(ds->FieldByName("ATIVO").AsBoolean());
}

TEST(FieldTypeOfDeclarationTest, MapsTheUsualSpellings) {
  const std::vector<std::pair<std::string, TFieldType>> cases = {
      {"INTEGER", TFieldType::ftInteger},
      {"int", TFieldType::ftInteger},
      {"SMALLINT", TFieldType::ftInteger},
      {"BIGINT", TFieldType::ftLargeint},
      {"DECIMAL(18,2)", TFieldType::ftFloat},
      {"NUMERIC(9, 4)", TFieldType::ftFloat},
      {"REAL", TFieldType::ftFloat},
      {"DOUBLE PRECISION", TFieldType::ftFloat},
      {"FLOAT", TFieldType::ftFloat},
      {"DATE", TFieldType::ftDate},
      {"DATETIME", TFieldType::ftDateTime},
      {"TIMESTAMP", TFieldType::ftDateTime},
      {"VARCHAR(1)", TFieldType::ftString},
      {"CHAR(2)", TFieldType::ftString},
      {"TEXT", TFieldType::ftString},
      {"BOOLEAN", TFieldType::ftBoolean},
      {"", TFieldType::ftUnknown},
  };
  for (const auto& [declared, type] : cases) {
    EXPECT_EQ(FieldTypeOfDeclaration(declared), type) << declared;
  }
}

TEST_F(SqlRunnerTest, NullsStayNull) {
  const auto ds = Run("select VALOR, NOME, DATA, OBS from T where ID = :id", {Variant(int32_t{3})});
  ASSERT_EQ(ds->RecordCount(), 1);
  EXPECT_TRUE(ds->FieldByName("VALOR").IsNull());
  EXPECT_TRUE(ds->FieldByName("NOME").IsNull());
  EXPECT_FALSE(ds->FieldByName("DATA").IsNull());
  EXPECT_EQ(ds->FieldByName("OBS").AsString(), "");
}

TEST_F(SqlRunnerTest, DriverErrorsNameTheProblemAndTheStatementsFirstLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"select * from NAO_EXISTE\nwhere ID = 1", "a tabela NAO_EXISTE não existe"},
      {"select SEM_COLUNA from T\nwhere ID = 1", "a coluna SEM_COLUNA não existe"},
      {"selec ID from T", "erro de sintaxe perto de \"selec\""},
      {"select 1; select 2", "mais de uma instrução"},
  };
  for (const auto& [sql, driver] : cases) {
    try {
      Run(sql, {});
      FAIL() << "expected an error for " << sql;
    } catch (const EDatabaseError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(driver), std::string::npos) << message;
      const std::string first_line = sql.substr(0, sql.find('\n'));
      EXPECT_NE(message.find(first_line), std::string::npos) << message;
      EXPECT_EQ(message.find("where ID = 1"), std::string::npos) << message;
    }
  }
}

TEST_F(SqlRunnerTest, ReadOnlyConnectionRefusesWrites) {
  try {
    connection_->Execute("insert into T (ID) values (99)");
    FAIL() << "a read-only connection wrote";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("somente para leitura"), std::string::npos) << e.what();
  }
  EXPECT_EQ(RowsAsText(*Run("select count(*) N from T", {})), std::vector<std::string>{"5"});
}

TEST_F(SqlRunnerTest, RefreshRerunsIntoTheSameFields) {
  auto ds = Run("select ID, NOME from T where ID >= :a and ID <= :b order by ID",
                {Variant(int32_t{1}), Variant(int32_t{2})});
  TField* id = &ds->FieldByName("ID");
  TField* nome = &ds->FieldByName("NOME");
  ds->SetIndexFieldNames("NOME");
  RefreshSQL(*ds, {Variant(int32_t{4}), Variant(int32_t{5})});
  EXPECT_EQ(&ds->FieldByName("ID"), id);
  EXPECT_EQ(&ds->FieldByName("NOME"), nome);
  EXPECT_EQ(ds->IndexFieldNames(), "NOME");
  ds->First();
  EXPECT_EQ(nome->AsString(), "cinco");
  EXPECT_EQ(RowsAsText(*ds), (std::vector<std::string>{"4|quatro", "5|cinco"}));
  RefreshSQL(*ds, {Variant(int32_t{10}), Variant(int32_t{20})});
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_EQ(&ds->FieldByName("ID"), id);
  DestruirSQL(ds);
  EXPECT_EQ(ds, nullptr);
}

TEST_F(SqlRunnerTest, ExplicitConnectionAndRowLimit) {
  TTempDir other_dir;
  const auto other = OpenConnection(other_dir.File("outro.sqlite"), false);
  other->ExecuteScript("create table U (X INTEGER); insert into U values (1), (2), (3);");
  const auto ds = ExecutarSQL("select X from U", {}, true, true, 2, "cdsU", other.get());
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(ds->Name(), "cdsU");
  EXPECT_EQ(CheckedCast<TnClientDataSet>(ds.get(), "TnClientDataSet").Connection(), other.get());
}

TEST(SqlConnectionTest, OpeningErrorsNameTheDatabase) {
  TTempDir dir;
  const std::string missing = dir.File("nao_existe.sqlite");
  const std::string junk = dir.File("lixo.sqlite");
  std::ofstream(junk) << "isto não é um banco de dados, apenas texto qualquer........";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {missing, "Banco de dados não encontrado: " + missing},
      {junk, "não é um banco de dados SQLite: " + junk},
      {"postgresql://contador:segredo@localhost/fiscal", "postgresql://contador:****@localhost"},
      {"  ", "Nenhum banco de dados"},
  };
  for (const auto& [target, expected] : cases) {
    try {
      OpenConnection(target, true);
      FAIL() << "opened " << target;
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(SqlConnectionTest, WithoutDefaultConnectionExecutarSQLRaises) {
  SetDefaultConnection(nullptr);
  EXPECT_THROW(ExecutarSQL("select 1", {}), EDatabaseError);
}

TEST(SqlConnectionTest, TransactionRollsBackUnlessCommitted) {
  TTempDir dir;
  const auto connection = OpenConnection(dir.File("tx.sqlite"), false);
  connection->ExecuteScript("create table V (X INTEGER)");
  {
    TTransaction transaction(*connection);
    connection->Execute("insert into V values (?1)", {Variant(int32_t{1})});
  }
  {
    TTransaction transaction(*connection);
    connection->Execute("insert into V values (?1)", {Variant(int32_t{2})});
    transaction.Commit();
  }
  TnClientDataSet ds;
  connection->Query("select X from V", {}, ds);
  EXPECT_EQ(RowsAsText(ds), std::vector<std::string>{"2"});
  EXPECT_EQ(FieldNames(ds), std::vector<std::string>{"X"});
}

}  // namespace
}  // namespace nrw
