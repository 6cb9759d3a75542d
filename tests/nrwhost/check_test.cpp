// nrwhost check on a sound and on a faulty book, and what run does with a book it cannot read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host_fixture.h"
#include "nrw/data/connection.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class CheckTest : public HostTest {
 protected:
  // A copy of the demo book with the statements applied.
  std::string DamagedBook(const std::string& sql) const {
    const std::filesystem::path path = Path("livro.sqlite");
    std::filesystem::copy_file(DemoDatabase(), path);
    OpenConnection(path.string(), false)->ExecuteScript(sql);
    return path.string();
  }
};

TEST_F(CheckTest, ASoundBookIsFit) {
  const HostResult result = Host({"check", "--db", DemoDatabase().string()});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_THAT(result.out, HasSubstr("as 13 tabelas e 81 colunas estão presentes"));
  EXPECT_THAT(result.out, HasSubstr("Dados: nenhum problema."));
  EXPECT_THAT(result.out, HasSubstr("O banco está pronto para o relatório."));
}

TEST_F(CheckTest, AFaultyBookIsListedProblemByProblemWithCountsAndExamples) {
  const std::string book = DamagedBook(R"sql(
    update LCTOFISSAI set DATALCTOFIS = DATALCTOFIS || ' 18:00:00'
      where CHAVELCTOFISSAI in (select CHAVELCTOFISSAI from LCTOFISSAI where CODIGOEMPRESA = 1
                                order by CHAVELCTOFISSAI limit 2) and CODIGOEMPRESA = 1;
    update LCTOFISENT set DATALCTOFIS = substr(DATALCTOFIS, 9, 2) || '/' ||
      substr(DATALCTOFIS, 6, 2) || '/' || substr(DATALCTOFIS, 1, 4)
      where CODIGOEMPRESA = 2 and CHAVELCTOFISENT in (select CHAVELCTOFISENT from LCTOFISENT
                                                      where CODIGOEMPRESA = 2 limit 3);
    update LCTOFISSAICOMPL set CODIGOOBS = 999
      where rowid in (select rowid from LCTOFISSAICOMPL limit 2);
    update LCTOFISSAIIMPOSTO set CODIGOCFOP = 5999
      where rowid in (select rowid from LCTOFISSAIIMPOSTO limit 4);
  )sql");
  const HostResult result = Host({"check", "--db", book});
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  for (const char* finding :
       {"LCTOFISENT.DATALCTOFIS: 3 datas gravadas como texto dd/mm/aaaa",
        "LCTOFISSAI.DATALCTOFIS: 2 datas com hora",
        "LCTOFISSAIIMPOSTO: 1 CFOP que não está na tabela CFOP (4 linhas de imposto)",
        "LCTOFISSAICOMPL: 2 lançamentos complementares sem código de observação", "CODIGOOBS 999",
        "18:00:00'", "CFOP 5999 (4 linhas de imposto)"}) {
    EXPECT_THAT(result.out, HasSubstr(finding)) << result.out;
  }
  EXPECT_THAT(result.out, HasSubstr("Dados: 4 problemas:"));
  EXPECT_THAT(result.out, HasSubstr("O banco não está pronto para o relatório"));
}

// Tax rows without operation: check counts them and shows the first keys; a run of their period
// warns and prints as it did (the report's own handling of them stays).
TEST_F(CheckTest, TaxRowsWithoutOperationAreCountedAndARunWarnsOfThem) {
  const std::string book = DamagedBook(R"sql(
    update LCTOFISSAIIMPOSTO set CODIGOOPERACAOFIS = null
      where rowid in (select rowid from LCTOFISSAIIMPOSTO where CODIGOEMPRESA = 1
                      order by CHAVELCTOFISSAI limit 5);
  )sql");
  const std::vector<std::string> keys = QueryColumn(
      book,
      "select 'empresa 1, chave ' || CHAVELCTOFISSAI || ': CFOP ' || CODIGOCFOP from "
      "LCTOFISSAIIMPOSTO where CODIGOOPERACAOFIS is null order by CHAVELCTOFISSAI, rowid");
  ASSERT_EQ(keys.size(), 5u);
  const HostResult check = Host({"check", "--db", book});
  EXPECT_EQ(check.status, 1) << check.out << check.err;
  EXPECT_THAT(check.out, HasSubstr("LCTOFISSAIIMPOSTO.CODIGOOPERACAOFIS: 5 linhas de imposto sem "
                                   "operação (vazia, NULL)"));
  // The first few of them, by company and key, with their CFOPs.
  for (size_t i = 0; i < 3; ++i) EXPECT_THAT(check.out, HasSubstr(keys[i]));

  const HostResult run =
      Host({"run", "--db", book, "--now", kNow, "--param", "pDataInicial=01/01/1900", "--param",
            "pDataFinal=31/12/2100", "--param", "pImposto=0", "--out", PathText("r.txt")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("nrwhost: aviso: LCTOFISSAIIMPOSTO.CODIGOOPERACAOFIS: 5 linhas "
                                 "de imposto sem operação"));
  EXPECT_TRUE(std::filesystem::exists(Path("r.txt")));
}

TEST_F(CheckTest, AMissingColumnStopsTheCheckBeforeTheData) {
  const std::string book = DamagedBook("alter table LCTOFISSAI drop column SERIENF");
  const HostResult check = Host({"check", "--db", book});
  EXPECT_EQ(check.status, 1);
  EXPECT_THAT(check.out, HasSubstr("1. LCTOFISSAI: falta a coluna SERIENF"));
  EXPECT_THAT(check.out, HasSubstr("Os dados serão verificados depois"));

  const HostResult run = Host({"run", "--db", book, "--out", PathText("r.pdf")});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err,
              StartsWith("nrwhost: LCTOFISSAI: falta a coluna SERIENF; veja nrwhost check"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"livro.sqlite"}) << "nothing written";
}

TEST_F(CheckTest, AnEmptyFileIsPointedToInit) {
  { std::ofstream(Path("vazio.sqlite")); }
  const HostResult check = Host({"check", "--db", PathText("vazio.sqlite")});
  EXPECT_EQ(check.status, 1);
  EXPECT_THAT(check.out, HasSubstr("nrwhost init --db " + PathText("vazio.sqlite")));
  const HostResult run =
      Host({"run", "--db", PathText("vazio.sqlite"), "--out", PathText("r.pdf")});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("crie-as com nrwhost init --db " + PathText("vazio.sqlite")));
}

TEST_F(CheckTest, AMissingDatabaseIsAUsageError) {
  const HostResult result = Host({"check", "--db", PathText("nada.sqlite")});
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.err, StartsWith("nrwhost: "));
  EXPECT_THAT(result.err, HasSubstr(PathText("nada.sqlite")));
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
