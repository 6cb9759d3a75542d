// nrwhost import: files and folders of EFD books into a SQLite book, what it says and how it
// fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "host_fixture.h"
#include "support/efd_generator.h"
#include "support/nfe_generator.h"
#include "support/odbc_sources.h"
#include "support/pg_test_server.h"

namespace nrw::nrwhost::test_support {
namespace {

using nrw::test_support::EfdExpected;
using nrw::test_support::GenerateEfd;
using ::testing::HasSubstr;

class ImportTest : public HostTest {
 protected:
  std::string WriteEfd(const std::string& name, const nrw::test_support::EfdFileOptions& options,
                       EfdExpected* expected = nullptr) const {
    std::filesystem::create_directories(Path(name).parent_path());
    std::ofstream(Path(name), std::ios::binary) << GenerateEfd(options, expected);
    return PathText(name);
  }
  std::string Count(const std::string& table) const {
    return QueryColumn(Path("livro.sqlite"), "select count(*) from " + table).front();
  }
};

TEST_F(ImportTest, ImportsTheEfdFilesOfAFolderAndSaysWhatEachBrought) {
  EfdExpected march, april;
  WriteEfd("livros/2026/03/efd.txt", {.Seed = 1}, &march);
  WriteEfd("livros/2026/04/efd.txt", {.Seed = 2, .Month = 4}, &april);
  std::ofstream(Path("livros/leia-me.pdf")) << "%PDF-1.4";
  const HostResult result = Host({"import", "--db", PathText("livro.sqlite"), PathText("livros")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr(PathText("livros/2026/03/efd.txt") +
                                    ": empresa 1, filial 0001, 01/03/2026 a 31/03/2026: " +
                                    std::to_string(march.Documents) + " documentos"));
  EXPECT_THAT(result.out, HasSubstr("01/04/2026 a 30/04/2026"));
  EXPECT_THAT(result.out,
              HasSubstr("Importados 2 arquivos: " +
                        std::to_string(march.Documents + april.Documents) + " documentos, " +
                        std::to_string(march.TaxRows + april.TaxRows) + " linhas de imposto"));
  EXPECT_THAT(result.out, HasSubstr("1 arquivos das pastas não são EFD ICMS/IPI nem NF-e"));
  EXPECT_EQ(Count("IMPORTACAO"), "2");

  // The imported book is a book the report prints.
  const HostResult run =
      Host({"run", "--db", PathText("livro.sqlite"), "--param", "pDataInicial=01/03/2026",
            "--param", "pDataFinal=30/04/2026", "--out", PathText("r.txt")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(ReadFile(Path("r.txt")), HasSubstr("Comércio São João Ltda"));
}

TEST_F(ImportTest, RefusesAPeriodImportedBeforeUnlessReplacing) {
  const std::string file = WriteEfd("efd.txt", {.Seed = 3});
  ASSERT_EQ(Host({"import", "--db", PathText("livro.sqlite"), file}).status, 0);
  const HostResult again = Host({"import", "--db", PathText("livro.sqlite"), file});
  EXPECT_EQ(again.status, 2);
  EXPECT_THAT(again.err, HasSubstr("nrwhost: " + file + ": a filial 0001 da empresa 1"));
  EXPECT_THAT(again.err, HasSubstr("--replace"));
  const HostResult replaced = Host({"import", "--db", PathText("livro.sqlite"), "--replace", file});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_THAT(replaced.out, HasSubstr("substituiu a importação anterior"));
  EXPECT_EQ(Count("IMPORTACAO"), "1");
}

TEST_F(ImportTest, AMalformedFileImportsNothingAndNamesLineAndField) {
  std::string text = GenerateEfd({.Seed = 4, .Latin1 = false});
  const size_t at = text.find("|C190|");
  text.replace(text.find('|', at + 10) + 1, 5, "1x,00");  // inside ALIQ_ICMS
  std::ofstream(Path("ruim.txt"), std::ios::binary) << text;
  const HostResult result =
      Host({"import", "--db", PathText("livro.sqlite"), PathText("ruim.txt")});
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.err, HasSubstr("nrwhost: " + PathText("ruim.txt") + ", linha "));
  EXPECT_THAT(result.err, HasSubstr("registro C190, campo ALIQ_ICMS: número inválido"));
  // The book the import would have made is not made.
  EXPECT_EQ(QueryColumn(Path("livro.sqlite"), "select count(*) from sqlite_master"),
            std::vector<std::string>{"0"});
}

// The same files imported into a server, or through ODBC into a file or a server, and into a
// file print the same report, and reconcile there as on the file.
TEST_F(ImportTest, OnPostgreSQLOrThroughOdbcTheImportPrintsTheSameReportAsOnSQLite) {
  auto& server = nrw::test_support::PgTestServer::Instance();
  const std::vector<std::string> targets = {
      server.Url(server.NewDatabase("import")),
      nrw::test_support::SqliteOdbcTarget(Path("odbc.sqlite")),
      nrw::test_support::PostgresOdbcTarget(server.NewDatabase("import_odbc"))};
  const std::vector<std::string> files = {
      WriteEfd("marco.txt", {.Seed = 31, .Documents = 80}),
      WriteEfd("filial.txt", {.Seed = 32, .Documents = 40, .Cnpj = "12345678000271"})};
  std::vector<std::string> books = {PathText("livro.sqlite")};
  books.insert(books.end(), targets.begin(), targets.end());
  for (const std::string& book : books) {
    std::vector<std::string> args = {"import", "--db", book};
    args.insert(args.end(), files.begin(), files.end());
    const HostResult import = Host(args);
    ASSERT_EQ(import.status, 0) << book << "\n" << import.err;
  }
  for (const std::string modelo : {"1", "2"}) {
    const auto printed = [&](const std::string& book, const std::string& out) {
      const HostResult run = Host({"run", "--now", kNow, "--param", "pModelo=" + modelo, "--param",
                                   "pDataInicial=01/03/2026", "--param", "pDataFinal=31/03/2026",
                                   "--db", book, "--out", PathText(out)});
      EXPECT_EQ(run.status, 0) << book << "\n" << run.err;
      return ReadFile(Path(out));
    };
    const std::string on_file = printed(PathText("livro.sqlite"), "arquivo.txt");
    for (const std::string& target : targets) {
      SCOPED_TRACE("pModelo " + modelo + ", " + target);
      EXPECT_EQ(printed(target, "outro.txt"), on_file);
    }
  }
  for (const std::string& target : targets) {
    std::vector<std::string> reconcile = {"reconcile", "--db", target};
    reconcile.insert(reconcile.end(), files.begin(), files.end());
    const HostResult reconciled = Host(reconcile);
    EXPECT_EQ(reconciled.status, 0) << target << "\n" << reconciled.out << reconciled.err;
  }
}

// Through ODBC as on a file: a malformed file leaves nothing of it, the files before it stay.
TEST_F(ImportTest, ThroughOdbcEachFileIsImportedWholeOrNotAtAll) {
  const std::string good = WriteEfd("bom.txt", {.Seed = 33, .Documents = 30});
  std::string text = GenerateEfd({.Seed = 34, .Month = 4, .Latin1 = false});
  // The last C190's CFOP (its third field), after the file's other documents.
  const size_t cfop = text.find('|', text.rfind("\n|C190|") + 7) + 1;
  text.replace(cfop, text.find('|', cfop) - cfop, "51X2");
  std::ofstream(Path("ruim.txt"), std::ios::binary) << text;
  const std::string target = nrw::test_support::SqliteOdbcTarget(Path("odbc.sqlite"));
  const HostResult result = Host({"import", "--db", target, good, PathText("ruim.txt")});
  EXPECT_EQ(result.status, 2) << result.out;
  EXPECT_THAT(result.err, HasSubstr("nrwhost: " + PathText("ruim.txt") + ", linha "));
  EXPECT_THAT(result.err, HasSubstr("campo CFOP"));
  EXPECT_EQ(QueryColumn(Path("odbc.sqlite"), "select count(*) from IMPORTACAO"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(QueryColumn(Path("odbc.sqlite"),
                        "select count(*) from LCTOFISSAI where DATALCTOFIS >= '2026-04-01'"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(QueryColumn(Path("odbc.sqlite"), "select min(DATALCTOFIS) from LCTOFISENT")
                .front()
                .substr(0, 7),
            "2026-03");
}

// A folder of NF-e beside the EFD of the same establishment: invoices go in after the EFD (which
// names the establishment), cancellations after their invoices, the same key once.
TEST_F(ImportTest, ImportsTheNfeOfAFolderAfterTheEfd) {
  nrw::test_support::NfeExpected expected;
  nrw::test_support::GenerateNfeSet({.Seed = 5, .Invoices = 12, .Month = 4}, Path("livros/nfe"),
                                    &expected);
  WriteEfd("livros/efd-marco.txt", {.Seed = 6});
  const HostResult result = Host({"import", "--db", PathText("livro.sqlite"), PathText("livros")});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = SplitLines(result.out);
  ASSERT_GE(lines.size(), 15u);
  EXPECT_THAT(lines[0], HasSubstr("efd-marco.txt: empresa 1, filial 0001"));
  EXPECT_THAT(lines[1], HasSubstr("nfe-100.xml: NF-e, empresa 1, filial 0001, "));
  EXPECT_THAT(result.out, HasSubstr("canc-100.xml: NF-e; cancelamento da NF-e "));
  EXPECT_EQ(QueryColumn(Path("livro.sqlite"),
                        "select count(*) from IMPORTACAONFE where CHAVELCTOFIS is not null"),
            std::vector<std::string>{std::to_string(expected.Documents)});
  // Again: every invoice is already there.
  const HostResult again = Host({"import", "--db", PathText("livro.sqlite"), "--cnpj",
                                 "12.345.678/0001-90", PathText("livros/nfe/nfe-101.xml")});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_THAT(again.out, HasSubstr("já está no banco"));
  const HostResult run =
      Host({"run", "--db", PathText("livro.sqlite"), "--param", "pDataInicial=01/04/2026",
            "--param", "pDataFinal=30/04/2026", "--out", PathText("abril.txt")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(ReadFile(Path("abril.txt")), HasSubstr("Natureza: 1.102"));
}

TEST_F(ImportTest, RefusesWhatItCannotImport) {
  std::ofstream(Path("nota.xml")) << "<html/>";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"import", PathText("nota.xml")}, "indique o banco de dados com --db"},
      {{"import", "--db", PathText("livro.sqlite")}, "indique os arquivos ou pastas a importar"},
      {{"import", "--db", PathText("livro.sqlite"), PathText("falta.txt")},
       "arquivo ou pasta não encontrado: " + PathText("falta.txt")},
      {{"import", "--db", PathText("livro.sqlite"), PathText("nota.xml")},
       PathText("nota.xml") + ": não é um arquivo EFD ICMS/IPI (que começa por |0000|) nem um XML "
                              "de NF-e"},
      {{"import", "--db", PathText("livro.sqlite"), "--cnpj", "123", PathText("nota.xml")},
       "--cnpj: CNPJ inválido \"123\""},
      {{"import", "--db", PathText("livro.sqlite"), "--company", "x", PathText("nota.xml")},
       "--company: código de empresa inválido \"x\""},
  };
  for (const Case& c : cases) {
    const HostResult result = Host(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_THAT(result.err, HasSubstr("nrwhost: " + c.message));
  }
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
