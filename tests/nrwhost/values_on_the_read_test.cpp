// The period's value check of a run judged on the report's own read of the tax rows: the same
// status and the same words as the check in SQL, which a run with an establishment selection
// still takes (its print reads only the establishments selected). The selection below names
// every establishment, so both runs print the same rows; only the way they are checked differs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "nrw/data/connection.h"
#include "nrw/services/data_services.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Rows of the tax-row table `table` of company `company`, the first `rows` of them.
std::string Rows(const std::string& table, int company, int rows) {
  return " where rowid in (select rowid from " + table +
         " where CODIGOEMPRESA = " + std::to_string(company) + " order by rowid limit " +
         std::to_string(rows) + ")";
}

struct ValueCase {
  const char* name;
  std::string sql;  // what changes the demo book
  int status;
  std::string said;  // in stderr
};

void PrintTo(const ValueCase& value, std::ostream* os) {
  *os << value.name;
}

const std::vector<ValueCase>& ValueCases() {
  static const std::vector<ValueCase> cases = {
      {"ASoundBook", "", 0, ""},
      {"CfopsOfThreeDigitsInTwoCompanies",
       "update LCTOFISSAIIMPOSTO set CODIGOCFOP = 510" + Rows("LCTOFISSAIIMPOSTO", 3, 2) +
           "; update LCTOFISSAIIMPOSTO set CODIGOCFOP = 51" + Rows("LCTOFISSAIIMPOSTO", 2, 3),
       2, "CFOPs vazios ou que não têm 4 nem 7 dígitos; por exemplo empresa 2"},
      {"CfopsMissingInEveryCompany",
       "update LCTOFISENTIMPOSTO set CODIGOCFOP = null" + Rows("LCTOFISENTIMPOSTO", 1, 5) +
           "; update LCTOFISENTIMPOSTO set CODIGOCFOP = null" + Rows("LCTOFISENTIMPOSTO", 3, 5),
       2, "LCTOFISENTIMPOSTO.CODIGOCFOP"},
      {"AnInfiniteAmount",
       "update LCTOFISENTIMPOSTO set VALORCONTABIL = 9e999" + Rows("LCTOFISENTIMPOSTO", 2, 1), 2,
       ": Inf;"},
      {"AnAmountOf1e300",
       "update LCTOFISSAIIMPOSTO set BASEIMPOSTO = -1e300" + Rows("LCTOFISSAIIMPOSTO", 1, 1), 2,
       "-1.0e+300"},
      {"ARateOfExactly10Trillion",
       "update LCTOFISSAIIMPOSTO set ALIQIMPOSTO = 1e13" + Rows("LCTOFISSAIIMPOSTO", 1, 1), 2,
       "LCTOFISSAIIMPOSTO.ALIQIMPOSTO"},
      {"AnAmountJustBelow10Trillion",
       "update LCTOFISSAIIMPOSTO set VALORIMPOSTO = 9999999999999.99" +
           Rows("LCTOFISSAIIMPOSTO", 1, 1),
       0, ""},
      // A text in a numeric column counts by the number it begins with.
      {"AHugeAmountAsText",
       "update LCTOFISSAIIMPOSTO set VALORCONTABIL = '99999999999999,5'" +
           Rows("LCTOFISSAIIMPOSTO", 2, 1),
       2, ": 99999999999999,5;"},
      // Tax rows and complementary entries of both movements: the findings in the check's order.
      {"BadValuesInEveryTable",
       "update LCTOFISSAIIMPOSTO set VALORIMPOSTO = 1e20" + Rows("LCTOFISSAIIMPOSTO", 1, 1) +
           "; update LCTOFISENTCOMPL set CODIGOCFOP = 51020011" + Rows("LCTOFISENTCOMPL", 1, 1) +
           "; update LCTOFISENTIMPOSTO set CODIGOCFOP = 12345" + Rows("LCTOFISENTIMPOSTO", 1, 1),
       2, "(e mais 2 problemas)"},
      {"TaxRowsWithoutOperationInTwoCompanies",
       "update LCTOFISSAIIMPOSTO set CODIGOOPERACAOFIS = null" + Rows("LCTOFISSAIIMPOSTO", 2, 4) +
           "; update LCTOFISSAIIMPOSTO set CODIGOOPERACAOFIS = null" +
           Rows("LCTOFISSAIIMPOSTO", 1, 1),
       0, "; por exemplo empresa 1, chave"},
      {"ATaxRowWithoutOperationOnly",
       "update LCTOFISENTIMPOSTO set CODIGOOPERACAOFIS = null" + Rows("LCTOFISENTIMPOSTO", 3, 1), 0,
       "nrwhost: aviso: LCTOFISENTIMPOSTO.CODIGOOPERACAOFIS: 1 linha de imposto sem operação"},
      // The print fails on company 1 before it reads company 2: the check's error still wins.
      {"ABadValueTheFailedPrintDidNotReach",
       "update LCTOFISSAIIMPOSTO set VALORCONTABIL = 'abc'" + Rows("LCTOFISSAIIMPOSTO", 1, 1) +
           "; update LCTOFISSAIIMPOSTO set VALORCONTABIL = 9e999" + Rows("LCTOFISSAIIMPOSTO", 2, 1),
       2, "LCTOFISSAIIMPOSTO.VALORCONTABIL: 1 valor infinito"},
  };
  return cases;
}

class ValuesOnTheReadTest : public HostTest, public ::testing::WithParamInterface<ValueCase> {
 protected:
  std::string Book(const std::string& sql) {
    const fs::path path = Path("livro.sqlite");
    fs::copy_file(DemoDatabase(), path);
    if (!sql.empty()) OpenConnection(path.string(), false)->ExecuteScript(sql);
    return path.string();
  }

  HostResult RunOn(const std::string& db, const std::vector<std::string>& more) const {
    std::vector<std::string> args = {"run",
                                     "--db",
                                     db,
                                     "--now",
                                     kNow,
                                     "--param",
                                     "pDataInicial=01/01/2026",
                                     "--param",
                                     "pDataFinal=30/06/2026",
                                     "--out",
                                     PathText("r.txt")};
    for (const std::string& arg : more) args.push_back(arg);
    return Host(args);
  }
};

TEST_P(ValuesOnTheReadTest, SaysWhatTheCheckInSqlSays) {
  const ValueCase& value = GetParam();
  const std::string db = Book(value.sql);
  const HostResult on_the_read = RunOn(db, {});
  EXPECT_EQ(on_the_read.status, value.status) << on_the_read.err;
  EXPECT_THAT(on_the_read.err, HasSubstr(value.said));
  EXPECT_EQ(fs::exists(Path("r.txt")), value.status == 0) << "nothing written on a refusal";
  fs::remove(Path("r.txt"));
  const HostResult in_sql = RunOn(db, {"--param", "pCodigoEstab=0-999999999"});
  EXPECT_EQ(in_sql.status, on_the_read.status);
  EXPECT_EQ(in_sql.err, on_the_read.err);
}

INSTANTIATE_TEST_SUITE_P(Books, ValuesOnTheReadTest, ::testing::ValuesIn(ValueCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that reads only part of the period's tax rows is refused for a bad row it does not
// print, as before: a CFOP of the wrong length may be one the selection meant to include.
TEST_F(ValuesOnTheReadTest, ABadRowOutsideTheSelectionStillRefusesTheRun) {
  const std::string db =
      Book("update LCTOFISENTIMPOSTO set CODIGOCFOP = 510" + Rows("LCTOFISENTIMPOSTO", 1, 1));
  for (const std::vector<std::string>& selection :
       std::vector<std::vector<std::string>>{{"--param", "pTipoMovimento=2"},
                                             {"--param", "pCodigoCFOP=5101-5102"},
                                             {"--company", "1"}}) {
    const HostResult result = RunOn(db, selection);
    EXPECT_EQ(result.status, 2) << selection.back() << ": " << result.err;
    EXPECT_THAT(result.err, HasSubstr("LCTOFISENTIMPOSTO.CODIGOCFOP: 1 CFOP vazio"))
        << selection.back();
    EXPECT_FALSE(fs::exists(Path("r.txt")));
  }
  // A company the run does not print is not checked.
  EXPECT_EQ(RunOn(db, {"--company", "2-3"}).status, 0);
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
