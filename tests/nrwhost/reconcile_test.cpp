// nrwhost reconcile: the report printed from an imported book agrees with the EFD files it came
// from, figure by figure; a book changed after the import is caught, the changed figure named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host_fixture.h"
#include "support/efd_generator.h"
#include "support/nfe_generator.h"

namespace nrw::nrwhost::test_support {
namespace {

using nrw::test_support::GenerateEfd;
using nrw::test_support::RunCommand;
using ::testing::HasSubstr;
using ::testing::Not;

// The lines of the table marked DIFERE.
std::vector<std::string> DifferingLines(const std::string& table) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(table)) {
    if (line.ends_with("  DIFERE")) lines.push_back(line);
  }
  return lines;
}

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
                      "\"Arquivo\";\"Movimento\";\"CFOP\";\"Alíq. %\";\"Valor\";"));
  EXPECT_THAT(csv, HasSubstr(";\"Saídas\";\"5.102\";18,00;\"Base do ICMS\";"));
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
  const std::vector<std::string> differing = DifferingLines(result.out);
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

// Two establishments' invoices of two months, with cancellations, one invoice twice (a copy in
// a subfolder) and the suppliers' invoices under the CFOP of a map: the report of the imported
// book agrees with the invoices' own items, one block per establishment and month; a tax line
// changed afterwards is caught, its CFOP and rate named.
TEST_F(ReconcileTest, TheReportOfImportedInvoicesAgreesWithTheirXml) {
  const std::vector<std::filesystem::path> marco = nrw::test_support::GenerateNfeSet(
      {.Seed = 31, .Invoices = 40, .Cancelled = 3}, Path("xml/matriz"));
  nrw::test_support::GenerateNfeSet(
      {.Seed = 32, .Invoices = 25, .Cnpj = "12345678000271", .Month = 4, .Cancelled = 1},
      Path("xml/filial"));
  std::filesystem::create_directories(Path("xml/matriz/copias"));
  std::filesystem::copy_file(marco[5], Path("xml/matriz/copias/nota.xml"));
  std::ofstream(Path("mapa.csv")) << "CFOP_DO_EMITENTE,CFOP_PRÓPRIO\n5102,1403\n";
  const HostResult import =
      Host({"import", "--db", PathText("livro.sqlite"), "--cnpj", "12345678000190,12345678000271",
            "--cfop-map", PathText("mapa.csv"), PathText("xml")});
  ASSERT_EQ(import.status, 0) << import.err;
  ASSERT_THAT(import.out, HasSubstr("já está no banco"));
  const std::vector<std::string> args = {"--cfop-map", PathText("mapa.csv"), "--out",
                                         PathText("conferencia.csv")};
  const HostResult result = Reconcile({PathText("xml")}, args);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  for (const std::string& text :
       {PathText("xml") + ": NF-e da empresa 1, filial 0001, ",
        std::string("/03/2026, imposto ICMS (40 notas; sem E110"),
        std::string(": NF-e da empresa 1, filial 0002, "),
        std::string("/04/2026, imposto ICMS (25 notas; sem E110"),
        std::string("Entradas  1.403    18,00  Base do ICMS"), std::string("Saídas    5.102")}) {
    EXPECT_THAT(result.out, HasSubstr(text));
  }
  EXPECT_THAT(result.out, Not(HasSubstr("E110 VL_TOT")));
  EXPECT_THAT(result.out, Not(HasSubstr("DIFERE")));
  EXPECT_THAT(ReadFile(Path("conferencia.csv")),
              HasSubstr(";\"Relatório\";\"NF-e\";\"Diferença\";"));

  ASSERT_EQ(RunCommand("sqlite3 " + PathText("livro.sqlite") +
                       " \"update LCTOFISENTIMPOSTO set VALORIMPOSTO = VALORIMPOSTO - 0.01 where "
                       "rowid = (select min(rowid) from LCTOFISENTIMPOSTO where TIPOIMPOSTO = 1 "
                       "and VALORIMPOSTO > 0)\" && echo ok"),
            "ok\n");
  const std::vector<std::string> changed =
      QueryColumn(Path("livro.sqlite"),
                  "select CODIGOCFOP || ' ' || printf('%.2f', ALIQIMPOSTO) from LCTOFISENTIMPOSTO "
                  "where TIPOIMPOSTO = 1 and VALORIMPOSTO > 0 order by rowid limit 1");
  ASSERT_EQ(changed.size(), 1u);
  const std::string cfop = changed[0].substr(0, 4);
  const std::string rate = Replaced(changed[0].substr(5), ".", ",");
  const HostResult caught = Reconcile({PathText("xml")}, args);
  EXPECT_EQ(caught.status, 1) << caught.out << caught.err;
  const std::vector<std::string> differing = DifferingLines(caught.out);
  ASSERT_EQ(differing.size(), 1u) << caught.out;
  EXPECT_THAT(differing[0], HasSubstr("Entradas  " + cfop.substr(0, 1) + "." + cfop.substr(1)));
  EXPECT_THAT(differing[0], HasSubstr(rate + "  ICMS "));
  EXPECT_THAT(differing[0], HasSubstr(" -0,01 "));
}

// An EFD file of the lines given (each "|REG|...|" without its line end), its 9999 added.
std::string EfdOf(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& record : records) text += record + "\r\n";
  return text + "|9999|" + std::to_string(records.size() + 1) + "|\r\n";
}

// One purchase whose two analytic records under CFOP 1102 have items of different operations:
// the taxed one counts by its base, the untaxed one by its VL_OPR, each in its operation's
// totals row. Counted by document and CFOP alone, the untaxed line would carry nothing.
TEST_F(ReconcileTest, TheAccountingValueCountsEachOperationOfADocumentApart) {
  const std::string c170 =
      "|C170|{}|IT{}|Peça|1,00000|UN|{}|0,00|0|{}|1102|{}|{}|{}|{}|||||03|||||" +
      std::string(12, '|') + "||";
  const auto item = [&](int n, const std::string& value, const std::string& cst,
                        const std::string& operation, const std::string& base,
                        const std::string& rate, const std::string& tax) {
    std::string line = c170;
    for (const std::string& field :
         {std::to_string(n), std::to_string(n), value, cst, operation, base, rate, tax}) {
      line.replace(line.find("{}"), 2, field);
    }
    return line;
  };
  std::ofstream(Path("duas.txt"), std::ios::binary) << EfdOf({
      "|0000|017|0|01032026|31032026|Comércio São João Ltda|12345678000190||SP|110042490114|"
      "3550308|||A|1|",
      "|0001|0|",
      "|0150|F001|Indústria Paulista Ltda|01058|44555666000199|||3550308||Rua Um|1||Centro|",
      "|0400|N01|Compra para comercialização|",
      "|0400|N02|Compra para uso e consumo|",
      "|0990|6|",
      "|C001|0|",
      "|C100|0|1|F001|55|00|1|1|" + std::string(44, '7') +
          "|05032026|05032026|150,00|0|0,00||150,00|9||||100,00|18,00|0,00|0,00|0,00|||||",
      item(1, "100,00", "000", "N01", "100,00", "18,00", "18,00"),
      item(2, "50,00", "040", "N02", "0,00", "0,00", "0,00"),
      "|C190|000|1102|18,00|100,00|100,00|18,00|0,00|0,00|0,00|0,00||",
      "|C190|040|1102|0,00|50,00|0,00|0,00|0,00|0,00|0,00|0,00||",
      "|C990|7|",
      "|E001|0|",
      "|E100|01032026|31032026|",
      "|E110|0,00|0,00|0,00|0,00|18,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|",
      "|E990|4|",
      "|9001|0|",
      "|9990|3|",
  });
  ASSERT_EQ(Import({PathText("duas.txt")}).status, 0);
  const HostResult result =
      Reconcile({PathText("duas.txt")}, {"--out", PathText("conferencia.csv")});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  const std::string csv = ReadFile(Path("conferencia.csv"));
  EXPECT_THAT(csv, HasSubstr(";\"Entradas\";\"1.102\";18,00;\"Valor contábil\";100,00;100,00;"
                             "0,00;100,00;\"confere\""));
  EXPECT_THAT(csv, HasSubstr(";\"Entradas\";\"1.102\";0,00;\"Valor contábil\";50,00;50,00;0,00;"
                             "50,00;\"confere\""));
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
      {{PathText("falta.txt")}, "arquivo ou pasta não encontrado: " + PathText("falta.txt")},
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
