#include "demo/demo_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "demo/cnpj.h"
#include "demo/reference_data.h"
#include "nrw/book/schema.h"
#include "nrw/data/connection.h"
#include "nrw/rtl/exceptions.h"

namespace nrw::demo {
namespace {

class TTempDir {
 public:
  TTempDir() {
    static std::atomic<int> counter{0};
    std::random_device device;
    do {
      path_ = std::filesystem::temp_directory_path() /
              ("nrw-demo-" + std::to_string(device()) + "-" + std::to_string(++counter));
    } while (!std::filesystem::create_directory(path_));
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// FNV-1a over every value of every table, in storage order.
uint64_t ContentChecksum(IConnection& connection) {
  uint64_t hash = 1469598103934665603ULL;
  auto feed = [&hash](std::string_view text) {
    for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ULL;
    hash = (hash ^ 0xFF) * 1099511628211ULL;
  };
  for (const auto& table : SchemaTables()) {
    feed(table);
    const auto statement = connection.Prepare("select * from " + table + " order by rowid");
    while (statement->Step()) {
      for (int c = 0; c < statement->ColumnCount(); ++c) feed(statement->ColumnText(c));
    }
  }
  return hash;
}

std::set<std::string> Values(IConnection& connection, const std::string& sql) {
  std::set<std::string> values;
  const auto statement = connection.Prepare(sql);
  while (statement->Step()) values.emplace(statement->ColumnText(0));
  return values;
}

std::string Scalar(IConnection& connection, const std::string& sql) {
  const auto statement = connection.Prepare(sql);
  return statement->Step() ? std::string(statement->ColumnText(0)) : std::string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// One demo database shared by the content checks.
class DemoDatabaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TTempDir();
    summary_ = GerarBancoDemo(dir_->File("demo.sqlite"), {4000, 42});
    db_ = OpenConnection(dir_->File("demo.sqlite"), true).release();
  }
  static void TearDownTestSuite() {
    delete db_;
    delete dir_;
  }
  static inline TTempDir* dir_ = nullptr;
  static inline IConnection* db_ = nullptr;
  static inline TDemoSummary summary_;
};

TEST_F(DemoDatabaseTest, SameSeedSameContentOtherSeedOtherContent) {
  TTempDir dir;
  GerarBancoDemo(dir.File("a.sqlite"), {4000, 42});
  GerarBancoDemo(dir.File("b.sqlite"), {4000, 43});
  const auto a = OpenConnection(dir.File("a.sqlite"), true);
  const auto b = OpenConnection(dir.File("b.sqlite"), true);
  EXPECT_EQ(ContentChecksum(*a), ContentChecksum(*db_));
  EXPECT_NE(ContentChecksum(*b), ContentChecksum(*db_));
}

TEST_F(DemoDatabaseTest, HasExactlyTheRowsAskedFor) {
  EXPECT_EQ(summary_.TaxRows, 4000);
  EXPECT_EQ(Scalar(*db_,
                   "select (select count(*) from LCTOFISENTIMPOSTO) + "
                   "(select count(*) from LCTOFISSAIIMPOSTO)"),
            "4000");
  EXPECT_EQ(
      Scalar(*db_, "select (select count(*) from LCTOFISENT) + (select count(*) from LCTOFISSAI)"),
      std::to_string(summary_.Documents));
  EXPECT_GT(summary_.ComplementaryRows, 0);
}

TEST_F(DemoDatabaseTest, CompaniesEstablishmentsAndPersons) {
  EXPECT_EQ(Values(*db_, "select CODIGOEMPRESA from EMPRESA"),
            (std::set<std::string>{"1", "2", "3"}));
  for (const auto& count : Values(*db_, "select count(*) from ESTAB group by CODIGOEMPRESA")) {
    EXPECT_GE(std::stoi(count), 2);
    EXPECT_LE(std::stoi(count), 4);
  }
  EXPECT_GE(Values(*db_, "select SIGLAESTADO from ESTAB").size(), 4u);
  for (const auto& cnpj : Values(*db_, "select CNPJ from ESTAB union select CNPJ from EMPRESA")) {
    EXPECT_TRUE(CNPJValido(cnpj)) << cnpj;
  }
  const auto person_states = Values(*db_, "select distinct SIGLAESTADO from PESSOA");
  EXPECT_EQ(person_states.size(), 28u);  // the 27 units and abroad
  EXPECT_TRUE(person_states.count("EX"));
  EXPECT_EQ(Scalar(*db_,
                   "select count(*) from LCTOFISSAI D left join PESSOA P on P.CODIGOEMPRESA = "
                   "D.CODIGOEMPRESA and P.CODIGOPESSOA = D.CODIGOPESSOA where P.CODIGOPESSOA "
                   "is null"),
            "0");
}

TEST_F(DemoDatabaseTest, DocumentsTaxesAndCfops) {
  EXPECT_EQ(Scalar(*db_,
                   "select min(DATALCTOFIS) >= '2026-01-01' and max(DATALCTOFIS) <= '2026-06-30' "
                   "from (select DATALCTOFIS from LCTOFISENT union all select DATALCTOFIS from "
                   "LCTOFISSAI)"),
            "1");
  const std::string all_taxes =
      "(select * from LCTOFISENTIMPOSTO union all select * from LCTOFISSAIIMPOSTO)";
  EXPECT_EQ(Values(*db_, "select distinct TIPOIMPOSTO from " + all_taxes),
            (std::set<std::string>{"1", "2", "3"}));
  const auto rates = Values(*db_, "select distinct cast(ALIQIMPOSTO as integer) from " + all_taxes);
  EXPECT_EQ(rates, (std::set<std::string>{"0", "4", "7", "12", "17", "18", "25"}));
  EXPECT_EQ(Values(*db_, "select distinct substr(CODIGOCFOP, 1, 1) from LCTOFISENTIMPOSTO"),
            (std::set<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Values(*db_, "select distinct substr(CODIGOCFOP, 1, 1) from LCTOFISSAIIMPOSTO"),
            (std::set<std::string>{"5", "6", "7"}));
  EXPECT_NE(Scalar(*db_, "select count(*) from " + all_taxes + " where CODIGOCFOP > 999999"), "0");
  EXPECT_EQ(Scalar(*db_, "select count(*) from " + all_taxes +
                             " T where not exists (select 1 from CFOP C where C.CODIGOCFOP = "
                             "T.CODIGOCFOP)"),
            "0");
  EXPECT_NE(Scalar(*db_,
                   "select count(*) from (select CHAVELCTOFISSAI from LCTOFISSAIIMPOSTO group by "
                   "CODIGOEMPRESA, CHAVELCTOFISSAI having count(*) > 1)"),
            "0");
  EXPECT_EQ(Scalar(*db_, "select DESCRCFOP from CFOP where CODIGOCFOP = 5102"),
            "Venda de mercadoria adquirida ou recebida de terceiros");
  EXPECT_EQ(Scalar(*db_, "select DESCRCFOP from CFOP where CODIGOCFOP = 5102001"),
            "Venda de mercadoria adquirida ou recebida de terceiros - desdobramento 001");
  EXPECT_EQ(Scalar(*db_, "select count(*) from CFOP where CODIGOCFOP < 10000"), "619");
  EXPECT_GE(Values(*db_, "select CODIGOOPERACAOFIS from OPERACAOFIS").size(), 5u);
}

TEST_F(DemoDatabaseTest, ComplementaryEntriesPointAtDocumentsAndObservations) {
  for (const std::string m : {"ENT", "SAI"}) {
    EXPECT_NE(Scalar(*db_, "select count(*) from LCTOFIS" + m + "COMPL"), "0") << m;
    EXPECT_EQ(Scalar(*db_, "select count(*) from LCTOFIS" + m +
                               "COMPL C where not exists (select 1 from SPEDFIS0460 S where "
                               "S.CODIGOEMPRESA = C.CODIGOEMPRESA and S.CODIGOOBS = C.CODIGOOBS)"),
              "0")
        << m;
    EXPECT_EQ(Scalar(*db_, "select count(*) from LCTOFIS" + m +
                               "COMPL C where not exists (select 1 from LCTOFIS" + m +
                               " D where D.CODIGOEMPRESA = C.CODIGOEMPRESA and D.CHAVELCTOFIS" + m +
                               " = C.CHAVELCTOFIS" + m +
                               " and D.DATALCTOFIS = C.DATALCTOFIS and D.CODIGOESTAB = "
                               "C.CODIGOESTAB)"),
              "0")
        << m;
  }
}

TEST(DemoCompaniesTest, ManyCompaniesShareTheRowsEquallyUnderTheirOwnCodesAndCnpjs) {
  TTempDir dir;
  TDemoOptions options{3200, 7};
  options.Companies = 16;
  GerarBancoDemo(dir.File("many.sqlite"), options);
  const auto db = OpenConnection(dir.File("many.sqlite"), true);
  EXPECT_EQ(Scalar(*db,
                   "select count(*) || ' ' || min(CODIGOEMPRESA) || ' ' || "
                   "max(CODIGOEMPRESA) || ' ' || count(distinct NOMEEMPRESA) || ' ' || "
                   "count(distinct CNPJ) from EMPRESA"),
            "16 1 16 16 16");
  const auto shares = Values(*db,
                             "select count(*) from (select CODIGOEMPRESA from LCTOFISENTIMPOSTO "
                             "union all select CODIGOEMPRESA from LCTOFISSAIIMPOSTO) "
                             "group by CODIGOEMPRESA");
  EXPECT_EQ(shares, (std::set<std::string>{"200"}));
  for (const auto& cnpj : Values(*db, "select CNPJ from ESTAB union select CNPJ from EMPRESA")) {
    EXPECT_TRUE(CNPJValido(cnpj)) << cnpj;
  }
  EXPECT_EQ(Scalar(*db, "select count(distinct CNPJ) = count(*) from ESTAB"), "1");
}

TEST(DemoCompaniesTest, RefusesNoCompanies) {
  TTempDir dir;
  TDemoOptions options;
  options.Companies = 0;
  EXPECT_THROW(GerarBancoDemo(dir.File("none.sqlite"), options), Exception);
}

TEST_F(DemoDatabaseTest, RefusesADatabaseThatAlreadyHasTheSchema) {
  EXPECT_THROW(GerarBancoDemo(dir_->File("demo.sqlite"), {10, 1}), EDatabaseError);
}

TEST(ReferenceDataTest, EmbeddedTablesEqualTheDataFiles) {
  const std::string dir = std::string(NRW_SOURCE_DIR) + "/demo/data/";
  EXPECT_EQ(CfopCsv(), ReadFile(dir + "cfop.csv"))
      << "demo/reference_data_text.cpp embeds an old copy of demo/data/cfop.csv";
  EXPECT_EQ(UfCsv(), ReadFile(dir + "uf.csv"))
      << "demo/reference_data_text.cpp embeds an old copy of demo/data/uf.csv";
  EXPECT_EQ(CfopTable().size(), 619u);
  EXPECT_EQ(UfTable().size(), 27u);
  EXPECT_EQ(UfTable().back().Sigla, "DF");
}

TEST(ReferenceDataTest, CsvQuotesHoldCommasAndQuotes) {
  const auto records = ParseCsv("A,B\n1,\"x, \"\"y\"\"\"\r\n2,z\n\n");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (std::vector<std::string>{"1", "x, \"y\""}));
  EXPECT_EQ(records[1], (std::vector<std::string>{"2", "z"}));
}

TEST(CnpjTest, CheckDigits) {
  EXPECT_EQ(FormatarCNPJ("11222333", 1), "11.222.333/0001-81");
  EXPECT_TRUE(CNPJValido("11.222.333/0001-81"));
  EXPECT_FALSE(CNPJValido("11.222.333/0001-82"));
  EXPECT_FALSE(CNPJValido("1122233300018"));
  EXPECT_THROW(FormatarCNPJ("1122233", 1), Exception);
}

}  // namespace
}  // namespace nrw::demo
