// nrwhost reconcile: the report printed from an imported book agrees with the EFD files it came
// from, figure by figure; a book changed after the import is caught, the changed figure named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "nrwhost/host_fixture.h"
#include "support/efd_generator.h"

namespace nrw::nrwhost::test_support {
namespace {

using nrw::test_support::GenerateEfd;
using nrw::test_support::RunCommand;
using ::testing::HasSubstr;
using ::testing::Not;

class ReconcileTest : public HostTest {
 protected:
  std::string WriteEfd(const std::string& name,
                       const nrw::test_support::EfdFileOptions& options) const {
    std::ofstream(Path(name), std::ios::binary) << GenerateEfd(options);
    return PathText(name);
  }
  HostResult Import(const std::vector<std::string>& files) const {
    std::vector<std::string> args = {"import", "--db", PathText("livro.sqlite")};
    args.insert(args.end(), files.begin(), files.end());
    return Host(args);
  }
  HostResult Reconcile(const std::vector<std::string>& files,
                       const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args = {"reconcile", "--db", PathText("livro.sqlite")};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), files.begin(), files.end());
    return Host(args);
  }
};

// Random files of several layouts, months and establishments of one company.
TEST_F(ReconcileTest, TheReportOfAnImportedBookAgreesWithItsFiles) {
  const std::vector<std::string> files = {
      WriteEfd("marco.txt", {.Seed = 21, .Documents = 120}),
      WriteEfd("abril.txt",
               {.Seed = 22, .Documents = 80, .Month = 4, .Latin1 = false, .Crlf = false}),
      WriteEfd("filial.txt",
               {.Seed = 23, .Documents = 60, .Cnpj = "12345678000271", .OldLayout = true}),
  };
  const HostResult import = Import(files);
  ASSERT_EQ(import.status, 0) << import.err;
  const HostResult result = Reconcile(files, {"--out", PathText("conferencia.csv")});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_THAT(result.out, HasSubstr("marco.txt: empresa 1, filial 0001, 01/03/2026 a 31/03/2026"));
  EXPECT_THAT(result.out, HasSubstr("filial.txt: empresa 1, filial 0002"));
  EXPECT_THAT(result.out, HasSubstr("Débitos do período (E110 VL_TOT_DEBITOS)"));
  EXPECT_THAT(result.out, HasSubstr("Créditos do período (E110 VL_TOT_CREDITOS)"));
  EXPECT_THAT(result.out, HasSubstr("Conferem todos os"));
  EXPECT_THAT(result.out, Not(HasSubstr("DIFERE")));
  const std::string csv = ReadFile(Path("conferencia.csv"));
  EXPECT_TRUE(
      csv.starts_with("\xEF\xBB\xBF"
                      "Arquivo;Movimento;CFOP;Alíq. %;Valor;Relatório;EFD;"));
  EXPECT_THAT(csv, HasSubstr(";Saídas;5.102;18,00;Base do ICMS;"));
}

TEST_F(ReconcileTest, ABookChangedAfterTheImportIsCaughtWithTheChangedFigureNamed) {
  const std::string file = WriteEfd("efd.txt", {.Seed = 24, .Documents = 80});
  ASSERT_EQ(Import({file}).status, 0);
  const std::string cfop =
      QueryColumn(
          Path("livro.sqlite"),
          "select CODIGOCFOP from LCTOFISSAIIMPOSTO where BASEIMPOSTO > 0 order by rowid limit 1")
          .front();
  ASSERT_EQ(RunCommand("sqlite3 " + PathText("livro.sqlite") +
                       " \"update LCTOFISSAIIMPOSTO set BASEIMPOSTO = BASEIMPOSTO + 0.01 where "
                       "rowid = (select min(rowid) from LCTOFISSAIIMPOSTO where BASEIMPOSTO > 0)\""
                       " && echo ok"),
            "ok\n");
  const HostResult result = Reconcile({file}, {"--out", PathText("conferencia.xlsx")});
  EXPECT_EQ(result.status, 1) << result.err;
  const std::string dotted = cfop.substr(0, 1) + "." + cfop.substr(1);
  std::vector<std::string> differing;
  for (const std::string& line : SplitLines(result.out)) {
    if (line.ends_with("  DIFERE")) differing.push_back(line);
  }
  // The base, and the accounting value that the base stands for: nothing else.
  ASSERT_EQ(differing.size(), 2u) << result.out;
  for (const std::string& line : differing) {
    EXPECT_THAT(line, HasSubstr("Saídas    " + dotted));
    EXPECT_THAT(line, HasSubstr(" 0,01 "));
  }
  EXPECT_THAT(differing[0], HasSubstr("Valor contábil"));
  EXPECT_THAT(differing[1], HasSubstr("Base do ICMS"));
  EXPECT_THAT(result.out, HasSubstr("Diferem 2 dos"));
  EXPECT_TRUE(ReadFile(Path("conferencia.xlsx")).starts_with("PK"));
}

TEST_F(ReconcileTest, RefusesWhatItCannotCompare) {
  const std::string file = WriteEfd("efd.txt", {.Seed = 25});
  ASSERT_EQ(Host({"init", "--db", PathText("livro.sqlite")}).status, 0);
  std::ofstream(Path("ruim.txt")) << "|0000|017|\n";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{file}, "o banco não tem empresa com a raiz de CNPJ 12345678"},
      {{PathText("ruim.txt")}, "ruim.txt, linha 1, registro 0000: o registro tem 2 campos"},
      {{PathText("falta.txt")}, "arquivo não encontrado: " + PathText("falta.txt")},
      {{"--out", PathText("t.pdf"), file}, "a tabela da conferência sai em .csv ou .xlsx"},
  };
  for (const Case& c : cases) {
    const HostResult result = Reconcile(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_THAT(result.err, HasSubstr("nrwhost: ")) << c.message;
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
