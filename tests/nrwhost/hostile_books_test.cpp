// Hostile and broken books, end to end through nrwhost: files that are no book, books with
// tables, columns or values missing or absurd, templates broken on purpose, a book held by a
// writer. Each ends with a message in Portuguese that names the bad file or value and exit 1
// or 2, writing nothing, or (where the value is one a book may hold) prints it as it is. Under
// the sanitizer build every run is also checked for leaks and undefined behaviour.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_fixture.h"
#include "nrw/data/connection.h"
#include "nrw/services/data_services.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// A copy of the demo book changed by `sql`.
std::string Changed(const fs::path& dir, const std::string& sql) {
  const fs::path path = dir / "livro.sqlite";
  fs::copy_file(HostTest::DemoDatabase(), path);
  OpenConnection(path.string(), false)->ExecuteScript(sql);
  return path.string();
}

// The first `bytes` of the demo book.
std::string Truncated(const fs::path& dir, size_t bytes) {
  const fs::path path = dir / "livro.sqlite";
  const std::string whole = ReadFile(HostTest::DemoDatabase());
  std::ofstream(path, std::ios::binary) << whole.substr(0, bytes);
  return path.string();
}

std::string WithText(const fs::path& dir, const std::string& text) {
  const fs::path path = dir / "livro.sqlite";
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// Every column of every table NULL where the schema lets it be.
std::string AllNull(const fs::path& dir) {
  const std::string path = Changed(dir, "");
  const auto connection = OpenConnection(path, false);
  for (const std::string& table :
       QueryColumn(path, "select name from sqlite_master where type = 'table'")) {
    for (const std::string& column :
         QueryColumn(path, "select name from pragma_table_info('" + table + "')")) {
      try {
        connection->ExecuteScript("update " + table + " set " + column + " = null");
      } catch (const std::exception&) {
        // NOT NULL or a key: kept.
      }
    }
  }
  return path;
}

// The report's template changed by `change`, written beside the book.
constexpr const char* kOneTaxRow =
    " where rowid in (select rowid from LCTOFISSAIIMPOSTO where CODIGOEMPRESA = 1 limit 1)";

struct HostileBook {
  const char* name;
  std::function<std::string(const fs::path& dir)> book;  // its path; null: the demo book
  std::function<std::vector<std::string>(const fs::path& dir)> args;  // more arguments
  int status;
  std::vector<std::string> err;   // what stderr says ({db}: the book's path)
  std::vector<std::string> page;  // what the report says, when it prints
  bool locked = false;            // a writer holds the book during the run
};

void PrintTo(const HostileBook& book, std::ostream* os) {
  *os << book.name;
}

std::string TaxRowSet(const std::string& assignment) {
  return "update LCTOFISSAIIMPOSTO set " + assignment + kOneTaxRow;
}

const std::vector<HostileBook>& HostileBooks() {
  static const std::vector<HostileBook> books = {
      {"AMissingFile",
       [](const fs::path& dir) { return (dir / "nao-existe.sqlite").string(); },
       {},
       2,
       {"nrwhost: Banco de dados não encontrado: {db}"},
       {}},
      {"AnEmptyFile",
       [](const fs::path& dir) { return WithText(dir, ""); },
       {},
       2,
       {"o banco {db} não tem as tabelas do relatório"},
       {}},
      {"ATruncatedFile",
       [](const fs::path& dir) { return Truncated(dir, 5000); },
       {},
       2,
       {"Não foi possível ler o banco de dados {db}: o arquivo do banco de dados está corrompido"},
       {}},
      {"HalfAFile",
       [](const fs::path& dir) {
         return Truncated(dir, fs::file_size(HostTest::DemoDatabase()) / 2);
       },
       {},
       2,
       {"{db}: o arquivo do banco de dados está corrompido"},
       {}},
      {"AFileThatIsNoSQLite",
       [](const fs::path& dir) { return WithText(dir, "CODIGOEMPRESA;NOMEEMPRESA\n1;Empresa\n"); },
       {},
       2,
       {"nrwhost: O arquivo não é um banco de dados SQLite: {db}"},
       {}},
      {"AMissingTable",
       [](const fs::path& dir) { return Changed(dir, "drop table CFOP"); },
       {},
       2,
       {"nrwhost: CFOP: falta a tabela; veja nrwhost check --db {db}"},
       {}},
      {"AMissingColumn",
       [](const fs::path& dir) {
         return Changed(dir, "alter table ESTAB drop column SIGLAESTADO");
       },
       {},
       2,
       {"nrwhost: ESTAB: falta a coluna SIGLAESTADO"},
       {}},
      // Every kind: a tax row without kind is read only with all of them.
      {"NullInEveryColumnOfEveryTable",
       [](const fs::path& dir) { return AllNull(dir); },
       [](const fs::path&) {
         return std::vector<std::string>{"--param", "pImposto=0"};
       },
       2,
       {"LCTOFISENTIMPOSTO.CODIGOCFOP: 900 CFOPs vazios", "chave 1: NULL"},
       {}},
      {"TextInAnAmount",
       [](const fs::path& dir) { return Changed(dir, TaxRowSet("VALORCONTABIL = 'abc'")); },
       {},
       1,
       {"Valor 'abc' inválido para o campo 'VALORCONTABIL'"},
       {}},
      {"TextInADate",
       [](const fs::path& dir) {
         return Changed(dir,
                        "update LCTOFISSAI set DATALCTOFIS = 'amanhã' where rowid in (select rowid "
                        "from LCTOFISSAI where CODIGOEMPRESA = 1 limit 1)");
       },
       {},
       2,
       {"LCTOFISSAI.DATALCTOFIS: 1 data numa forma que não é data", "'amanhã'"},
       {}},
      {"ADateThatDoesNotExist",
       [](const fs::path& dir) {
         return Changed(dir,
                        "update LCTOFISSAI set DATALCTOFIS = '2026-02-30' where rowid in (select "
                        "rowid from LCTOFISSAI where CODIGOEMPRESA = 1 limit 1)");
       },
       {},
       1,
       {"Valor '2026-02-30' da coluna DATALCTOFIS não é uma data"},
       {}},
      {"AThreeDigitCfop",
       [](const fs::path& dir) { return Changed(dir, TaxRowSet("CODIGOCFOP = 510")); },
       {},
       2,
       {"LCTOFISSAIIMPOSTO.CODIGOCFOP: 1 CFOP vazio ou que não tem 4 nem 7 dígitos", ": 510;"},
       {}},
      {"AnEightDigitCfop",
       [](const fs::path& dir) {
         return Changed(dir,
                        "update LCTOFISENTCOMPL set CODIGOCFOP = 51020011 where rowid in (select "
                        "rowid from LCTOFISENTCOMPL where CODIGOEMPRESA = 1 limit 1)");
       },
       {},
       2,
       {"LCTOFISENTCOMPL.CODIGOCFOP: 1 CFOP vazio ou que não tem 4 nem 7 dígitos", "51020011"},
       {}},
      // A return or a reversal is entered as a negative amount: printed as it is.
      {"ANegativeAmount",
       [](const fs::path& dir) {
         return Changed(dir, "update LCTOFISSAIIMPOSTO set VALORCONTABIL = -98765.43");
       },
       [](const fs::path&) {
         return std::vector<std::string>{"--param", "pModelo=2"};
       },
       0,
       {},
       {"-98.765,43"}},
      // SQLite keeps no NaN (it stores NULL); NaN reaches a book only as text.
      {"NaNAsText",
       [](const fs::path& dir) { return Changed(dir, TaxRowSet("BASEIMPOSTO = 'NaN'")); },
       {},
       1,
       {"Valor 'NaN' inválido para o campo 'BASEIMPOSTO'"},
       {}},
      {"AnInfiniteAmount",
       [](const fs::path& dir) { return Changed(dir, TaxRowSet("VALORCONTABIL = 9e999")); },
       {},
       2,
       {"LCTOFISSAIIMPOSTO.VALORCONTABIL: 1 valor infinito ou acima de 10 trilhões", ": Inf"},
       {}},
      {"MinusInfinity",
       [](const fs::path& dir) { return Changed(dir, TaxRowSet("VALORIMPOSTO = -9e999")); },
       {},
       2,
       {"LCTOFISSAIIMPOSTO.VALORIMPOSTO: 1 valor infinito", ": -Inf"},
       {}},
      {"AnAmountOf1e300",
       [](const fs::path& dir) { return Changed(dir, TaxRowSet("VALORCONTABIL = 1e300")); },
       {},
       2,
       {"LCTOFISSAIIMPOSTO.VALORCONTABIL: 1 valor infinito ou acima de 10 trilhões", "1.0e+300"},
       {}},
      {"DatesOfTheYears1And9999",
       [](const fs::path& dir) {
         return Changed(dir,
                        "update LCTOFISSAI set DATALCTOFIS = '0001-01-01' where rowid in (select "
                        "rowid from LCTOFISSAI where CODIGOEMPRESA = 1 limit 1); update LCTOFISENT "
                        "set DATALCTOFIS = '9999-12-31' where rowid in (select rowid from "
                        "LCTOFISENT where CODIGOEMPRESA = 1 limit 1)");
       },
       [](const fs::path&) {
         return std::vector<std::string>{"--param",   "pDataInicial=01/01/0001",
                                         "--param",   "pDataFinal=31/12/9999",
                                         "--company", "1"};
       },
       0,
       {},
       {"Período: 01/01/0001 a 31/12/9999", "01/01/0001", "31/12/9999"}},
      // A range selects the companies that exist in it.
      {"HundredThousandCompaniesSelected",
       nullptr,
       [](const fs::path&) {
         return std::vector<std::string>{"--company", "1-100000"};
       },
       0,
       {},
       {"Empresa: 3 - "}},
      {"ATemplateWithoutSection9",
       nullptr,
       [](const fs::path& dir) {
         return std::vector<std::string>{
             "--template", ChangedTemplate(dir, [](nlohmann::json& json) {
               auto& sections = json["sections"];
               for (auto it = sections.begin(); it != sections.end(); ++it) {
                 if ((*it)["number"] == 9) {
                   sections.erase(it);
                   break;
                 }
               }
               json.erase("sheet");  // its columns name the objects of section 9
             })};
       },
       1,
       {"nrwhost: A seção 9 não existe no modelo de relatório '{dir}/modelo.json'."},
       {}},
      {"ATemplateWithA10MBCaption",
       nullptr,
       [](const fs::path& dir) {
         return std::vector<std::string>{"--template",
                                         ChangedTemplate(dir, [](nlohmann::json& json) {
                                           for (auto& object : json["sections"][0]["objects"]) {
                                             if (object.contains("caption")) {
                                               object["caption"] = std::string(10'000'000, 'X');
                                               break;
                                             }
                                           }
                                         })};
       },
       2,
       {"{dir}/modelo.json",
        "'caption' tem 10000000 bytes; um texto do modelo tem no máximo "
        "4096"},
       {}},
      // Names from an export in Latin-1: each byte that is no UTF-8 prints as U+FFFD.
      {"NamesThatAreNotUtf8",
       [](const fs::path& dir) {
         return Changed(dir, "update EMPRESA set NOMEEMPRESA = X'436F6DE97263696F20FF4C7464612E'");
       },
       [](const fs::path&) {
         return std::vector<std::string>{"--company", "1"};
       },
       0,
       {},
       {"Empresa: 1 - Com\xEF\xBF\xBDrcio \xEF\xBF\xBDLtda."}},
      {"ABookHeldByAWriter",
       [](const fs::path& dir) { return Changed(dir, ""); },
       {},
       2,
       {"Não foi possível ler o banco de dados {db}: o banco de dados está bloqueado por outro "
        "programa, que o grava (esperou 5 s)"},
       {},
       true},
  };
  return books;
}

class HostileBookTest : public HostTest, public ::testing::WithParamInterface<HostileBook> {};

TEST_P(HostileBookTest, IsRefusedByNameOrPrintedAsItIs) {
  const HostileBook& hostile = GetParam();
  const fs::path books = Path("livro");
  fs::create_directories(books);
  const std::string db = hostile.book ? hostile.book(books) : DemoDatabase().string();
  std::vector<std::string> args = {
      "run", "--db", db, "--now", kNow, "--out", PathText("r.txt"), "--out", PathText("r.pdf")};
  if (hostile.args) {
    for (const std::string& arg : hostile.args(books)) args.push_back(arg);
  }
  std::unique_ptr<IConnection> writer;
  if (hostile.locked) {
    writer = OpenConnection(db, false);
    writer->ExecuteScript("begin exclusive; delete from SPEDFIS0460;");
  }
  const HostResult result = Host(args);
  writer.reset();

  EXPECT_EQ(result.status, hostile.status) << result.err;
  for (const std::string& said : hostile.err) {
    EXPECT_THAT(result.err,
                HasSubstr(Replaced(Replaced(said, "{db}", db), "{dir}", books.string())));
  }
  for (const std::string& line : SplitLines(result.err)) {
    EXPECT_THAT(line, ::testing::StartsWith("nrwhost: "));
    EXPECT_LT(line.size(), 1000u) << "a message, not a dump";
  }
  std::vector<std::string> written = Entries();
  written.erase(std::remove(written.begin(), written.end(), "livro"), written.end());
  if (hostile.status == 0) {
    EXPECT_EQ(written, (std::vector<std::string>{"r.pdf", "r.txt"}));
    const std::string page = ReadFile(Path("r.txt"));
    for (const std::string& said : hostile.page) EXPECT_THAT(page, HasSubstr(said));
  } else {
    EXPECT_EQ(written, std::vector<std::string>{}) << "nothing written, no temporary file left";
    EXPECT_EQ(result.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Books, HostileBookTest, ::testing::ValuesIn(HostileBooks()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nrw::nrwhost::test_support
