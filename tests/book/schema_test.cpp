#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "nrw/book/schema.h"
#include "nrw/data/client_dataset_mem.h"
#include "nrw/data/connection.h"
#include "nrw/rtl/exceptions.h"
#include "support/fiscal_database.h"

namespace nrw {
namespace {

using test_support::TTempDir;

TEST(SchemaTest, EmbeddedTextEqualsTheSchemaFile) {
  const std::string path = std::string(NRW_SOURCE_DIR) + "/src/book/schema.sql";
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << path;
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), SchemaSQL())
      << "src/book/schema.cpp embeds an old copy of " << path << ": copy the file into kSchemaSql";
}

TEST(SchemaTest, CreatesEveryTableOnceAndRefusesASecondTime) {
  const std::vector<std::string> expected = {"EMPRESA",
                                             "ESTAB",
                                             "PESSOA",
                                             "CFOP",
                                             "OPERACAOFIS",
                                             "IMPOSTO",
                                             "LCTOFISENT",
                                             "LCTOFISSAI",
                                             "LCTOFISENTIMPOSTO",
                                             "LCTOFISSAIIMPOSTO",
                                             "SPEDFIS0460",
                                             "LCTOFISENTCOMPL",
                                             "LCTOFISSAICOMPL"};
  EXPECT_EQ(SchemaTables(), expected);

  TTempDir dir;
  const auto connection = OpenConnection(dir.File("schema.sqlite"), false);
  connection->ExecuteScript("create table OUTRA (X INTEGER)");  // other tables may be there
  CreateSchema(*connection);
  for (const auto& table : expected) EXPECT_TRUE(connection->TableExists(table)) << table;

  // The listed columns are enough to load a row; dates and amounts keep their declared kinds.
  connection->Execute(
      "insert into LCTOFISENTCOMPL (CODIGOEMPRESA, CODIGOESTAB, CHAVELCTOFISENT, SEQ, "
      "DATALCTOFIS) values (1, 1, 1, 1, '2026-01-01')");
  TnClientDataSetMem probe;
  connection->Query("select DATALCTOFIS, VALORCOMPL, ALIQCOMPL, CODIGOOBS from LCTOFISENTCOMPL", {},
                    probe);
  EXPECT_EQ(probe.Fields(0).DataType(), TFieldType::ftDate);
  EXPECT_EQ(probe.Fields(1).DataType(), TFieldType::ftFloat);
  EXPECT_EQ(probe.Fields(2).DataType(), TFieldType::ftFloat);
  EXPECT_EQ(probe.Fields(3).DataType(), TFieldType::ftInteger);
  EXPECT_TRUE(probe.Fields(1).IsNull());

  try {
    CreateSchema(*connection);
    FAIL() << "created the schema twice";
  } catch (const EDatabaseError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("já contém as tabelas EMPRESA, ESTAB"), std::string::npos) << message;
    EXPECT_NE(message.find(dir.File("schema.sqlite")), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace nrw
