// The mistakes new users make, through nrwhost: each ends with its exit status and a message
// in Portuguese that says what is wrong, never with a wrong or empty report and status 0.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "host_fixture.h"
#include "nrw/data/connection.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Mistake {
  const char* name;
  std::string book_sql;  // applied to a copy of the demo book; "" keeps it, "vazio" an empty file
  std::vector<std::string> args;  // after run --db <book> --now ... --out r.txt
  int status;
  std::vector<std::string> err;   // what stderr says
  std::vector<std::string> out;   // what stdout says
  std::vector<std::string> page;  // what the report says, when written
};

void PrintTo(const Mistake& mistake, std::ostream* os) {
  *os << mistake.name;
}

const std::vector<Mistake>& Mistakes() {
  static const std::vector<Mistake> mistakes = {
      {"IsoDatesAreDatesToo",
       "",
       {"--param", "pDataInicial=2026-01-01", "--param", "pDataFinal=2026-01-31"},
       0,
       {},
       {"Período de 01/01/2026 a 31/01/2026; empresas impressas: 1-3."},
       {"Período: 01/01/2026 a 31/01/2026", "Total de Entradas do Período"}},
      {"OneIsoDate",
       "",
       {"--param", "pDataInicial=2026-01-01"},
       0,
       {},
       {"Período de 01/01/2026 a 31/12/2026"},
       {}},
      {"ADayThatDoesNotExist",
       "",
       {"--param", "pDataInicial=32/01/2026"},
       2,
       {"nrwhost: Data inicial (pDataInicial): 32/01/2026 não existe; use dd/mm/aaaa ou "
        "aaaa-mm-dd"},
       {},
       {}},
      {"TheModelByItsName",
       "",
       {"--param", "pModelo=detalhado"},
       2,
       {"nrwhost: Modelo (pModelo): detalhado não é aceito; use 1 = Detalhado ou 2 = Resumido"},
       {},
       {}},
      {"AModelThereIsNot",
       "",
       {"--param", "pModelo=3"},
       2,
       {"Modelo (pModelo): 3 não é aceito", "2 = Resumido"},
       {},
       {}},
      {"AMovementThereIsNot",
       "",
       {"--param", "pTipoMovimento=3"},
       2,
       {"Movimentos (pTipoMovimento): 3 não é aceito; use 1 = Entradas ou 2 = Saídas"},
       {},
       {}},
      {"AnEstablishmentThereIsNot",
       "",
       {"--param", "pCodigoEstab=9"},
       0,
       {"nrwhost: aviso: Estabelecimentos (pCodigoEstab): 9: nenhum estabelecimento"},
       {"sem movimento: 1-3"},
       {"Sem movimento no período", "Estabelecimentos: 9"}},
      // A value the chosen layout does not use: said, and the report prints as it would.
      {"AnOrderTheSummaryIgnores",
       "",
       {"--param", "pModelo=2", "--param", "pOrdenar=1"},
       0,
       {"nrwhost: aviso: Ordem dos documentos (detalhado) (pOrdenar): 1 não vale com Modelo "
        "(pModelo) 2 = Resumido; o relatório o ignora\n"},
       {"empresas impressas: 1-3"},
       {"Total de Entradas do Período"}},
      {"AStateDetailTheDetailedIgnores",
       "",
       {"--param", "pDetalharNoEstado=1"},
       0,
       {"nrwhost: aviso: Por estado e alíquota (resumido) (pDetalharNoEstado): 1 não vale com "
        "Modelo (pModelo) 1 = Detalhado; o relatório o ignora\n"},
       {"empresas impressas: 1-3"},
       {"Total de Entradas do Período"}},
      {"AGroupingTheDetailedIgnores",
       "",
       {"--param", "pTipoTotal=2"},
       0,
       {"nrwhost: aviso: Desdobramentos de CFOP (resumido) (pTipoTotal): 2 não vale com Modelo "
        "(pModelo) 1 = Detalhado; o relatório o ignora\n"},
       {"empresas impressas: 1-3"},
       {"Total de Entradas do Período"}},
      // Hundreds of billions: every amount whole, two blanks from the next, in both layouts.
      {"AnAmountOfHundredsOfBillions",
       "update LCTOFISENTIMPOSTO set VALORCONTABIL = 987654321012.34, BASEIMPOSTO = "
       "987654321012.34, VALORIMPOSTO = 177777777782.22 where rowid = (select min(rowid) from "
       "LCTOFISENTIMPOSTO where CODIGOEMPRESA = 1 and TIPOIMPOSTO = 1)",
       {"--param", "pModelo=1"},
       0,
       {},
       {"empresas impressas: 1-3"},
       {" 987.654.321.012,34  987.654.321.012,34  177.777.777.782,22\n",
        "Total de Entradas do Período de 01/01/2026 a 31/12/2026             987.65"}},
      {"ACfopInItsPrintedForm",
       "",
       {"--param", "pCodigoCFOP=5.102", "--param", "pModelo=2"},
       0,
       {},
       {"empresas impressas: 1-3"},
       {"5.102"}},
      {"ACfopThatIsNoCfop",
       "",
       {"--param", "pCodigoCFOP=5.10"},
       2,
       {"CFOPs (pCodigoCFOP): 5.10 não é uma seleção", "5.102.001"},
       {},
       {}},
      {"AnErpTableWithoutSERIENF",
       "alter table LCTOFISSAI drop column SERIENF",
       {},
       2,
       {"nrwhost: LCTOFISSAI: falta a coluna SERIENF; veja nrwhost check --db"},
       {},
       {}},
      {"ABookWithoutSPEDFIS0460",
       "drop table SPEDFIS0460",
       {},
       2,
       {"nrwhost: SPEDFIS0460: falta a tabela"},
       {},
       {}},
      {"AnEmptyFile",
       "vazio",
       {},
       2,
       {"não tem as tabelas do relatório", "nrwhost init --db"},
       {},
       {}},
      {"DatesWithATime",
       "update LCTOFISSAI set DATALCTOFIS = DATALCTOFIS || ' 18:00:00' where rowid in (select "
       "rowid from LCTOFISSAI where CODIGOEMPRESA = 1 limit 2)",
       {},
       2,
       {"LCTOFISSAI.DATALCTOFIS: 2 datas com hora", "18:00:00", "grave as datas como aaaa-mm-dd"},
       {},
       {}},
      {"DatesAsDayFirstText",
       "update LCTOFISENT set DATALCTOFIS = substr(DATALCTOFIS, 9, 2) || '/' || "
       "substr(DATALCTOFIS, 6, 2) || '/' || substr(DATALCTOFIS, 1, 4) where rowid in (select "
       "rowid from LCTOFISENT limit 1)",
       {},
       2,
       {"LCTOFISENT.DATALCTOFIS: 1 data gravada como texto dd/mm/aaaa"},
       {},
       {}},
      {"DatesWithATimeOutsideThePeriod",
       "update LCTOFISSAI set DATALCTOFIS = '2025-06-30 18:00:00' where rowid in (select rowid "
       "from LCTOFISSAI limit 1)",
       {},
       0,
       {},
       {},
       {}},
      // A book the print would fail on (a tax row's base that is no number) whose period's
      // check fails too: the check's error, as when it ran before the print.
      {"ADateWithATimeInABookThatCannotPrint",
       "update LCTOFISSAIIMPOSTO set BASEIMPOSTO = 'NaN' where rowid = (select min(rowid) from "
       "LCTOFISSAIIMPOSTO where CODIGOEMPRESA = 1); update LCTOFISSAI set DATALCTOFIS = "
       "DATALCTOFIS || ' 18:00:00' where rowid in (select rowid from LCTOFISSAI where "
       "CODIGOEMPRESA = 3 limit 1)",
       {},
       2,
       {"nrwhost: LCTOFISSAI.DATALCTOFIS: 1 data com hora"},
       {},
       {}},
      // The check's warnings come before the print's error.
      {"AWarningInABookThatCannotPrint",
       "update LCTOFISSAIIMPOSTO set BASEIMPOSTO = 'NaN' where rowid = (select min(rowid) from "
       "LCTOFISSAIIMPOSTO where CODIGOEMPRESA = 1); update LCTOFISSAICOMPL set CODIGOOBS = 999 "
       "where rowid in (select rowid from LCTOFISSAICOMPL limit 1)",
       {},
       1,
       {"nrwhost: aviso: LCTOFISSAICOMPL: 1 lançamento complementar sem código de observação "
        "cadastrado em SPEDFIS0460 (não é impresso)",
        "CODIGOOBS 999\nnrwhost: Valor 'NaN' inválido para o campo 'BASEIMPOSTO'"},
       {},
       {}},
      {"ComplementaryEntriesWhoseObservationIsMissing",
       "update LCTOFISSAICOMPL set CODIGOOBS = 999 where rowid in (select rowid from "
       "LCTOFISSAICOMPL limit 1)",
       {},
       0,
       {"nrwhost: aviso: LCTOFISSAICOMPL: 1 lançamento complementar sem código de observação "
        "cadastrado em SPEDFIS0460 (não é impresso)",
        "CODIGOOBS 999"},
       {},
       {}},
      {"AnOutputFolderThatDoesNotExist",
       "",
       {"--out", "{dir}/nao/existe/r.pdf"},
       2,
       {"nrwhost: Não foi possível criar o arquivo {dir}/nao/existe/r.pdf: a pasta "
        "{dir}/nao/existe não existe"},
       {},
       {}},
      {"ACompanyWithoutMovement",
       "",
       {"--company", "2", "--param", "pDataInicial=01/07/2026"},
       0,
       {},
       {"Período de 01/07/2026 a 31/12/2026; empresa impressa: 2 (sem movimento: 2)."},
       {"Empresa: 2 - ", "CNPJ: ", "Período: 01/07/2026 a 31/12/2026", "Página 1 de 1",
        "Sem movimento no período"}},
      {"AReversedPeriod",
       "",
       {"--param", "pDataInicial=01/02/2026", "--param", "pDataFinal=01/01/2026"},
       1,
       {"nrwhost: Data inicial deve ser inferior a data final."},
       {},
       {}},
  };
  return mistakes;
}

std::string Expanded(std::string text, const std::string& dir) {
  for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
    text.replace(at, 5, dir);
  }
  return text;
}

class MistakeTest : public HostTest, public ::testing::WithParamInterface<Mistake> {
 protected:
  std::string Book() const {
    const Mistake& mistake = GetParam();
    if (mistake.book_sql.empty()) return DemoDatabase().string();
    const std::filesystem::path path = Path("livro.sqlite");
    if (mistake.book_sql == "vazio") {
      std::ofstream{path};
      return path.string();
    }
    std::filesystem::copy_file(DemoDatabase(), path);
    OpenConnection(path.string(), false)->ExecuteScript(mistake.book_sql);
    return path.string();
  }
};

TEST_P(MistakeTest, EndsWithItsStatusAndAMessageInPortuguese) {
  const Mistake& mistake = GetParam();
  std::vector<std::string> args = {"run", "--db",  Book(),           "--now",
                                   kNow,  "--out", PathText("r.txt")};
  for (const std::string& arg : mistake.args) args.push_back(Expanded(arg, dir_.string()));
  const HostResult result = Host(args);
  EXPECT_EQ(result.status, mistake.status) << result.err;
  for (const std::string& said : mistake.err) {
    EXPECT_THAT(result.err, HasSubstr(Expanded(said, dir_.string())));
  }
  for (const std::string& said : mistake.out) EXPECT_THAT(result.out, HasSubstr(said));
  if (mistake.err.empty()) {
    EXPECT_EQ(result.err, "");
  }
  for (const std::string& line : SplitLines(result.err)) {
    EXPECT_THAT(line, ::testing::StartsWith("nrwhost: "));
    EXPECT_LT(line.size(), 400u) << "a message, not a dump";
    for (const char* english : {"No such", "no such", "syntax error", "Comando:", "error"}) {
      EXPECT_THAT(line, Not(HasSubstr(english)));
    }
  }
  if (mistake.status == 0) {
    const std::string page = ReadFile(Path("r.txt"));
    EXPECT_THAT(page, Not(HasSubstr("Nenhum dado para imprimir")));
    for (const std::string& said : mistake.page) EXPECT_THAT(page, HasSubstr(said));
  } else {
    EXPECT_FALSE(std::filesystem::exists(Path("r.txt"))) << "nothing written";
  }
}

// The mistakes a run refuses or warns about.
std::vector<Mistake> RefusedOrWarned() {
  std::vector<Mistake> mistakes;
  for (const Mistake& mistake : Mistakes()) {
    if (mistake.status != 0 || !mistake.err.empty()) mistakes.push_back(mistake);
  }
  return mistakes;
}

using RefusedWithJobsTest = MistakeTest;

// Worker processes print while the host checks the book: a check that fails still ends the
// run with its own status and message, a warning is still said once, and the files are those
// of one process.
TEST_P(RefusedWithJobsTest, WorkerProcessesEndTheRunAsOneProcessDoes) {
  const Mistake& mistake = GetParam();
  const std::string book = Book();
  const auto run = [&](const std::string& jobs) {
    std::vector<std::string> args = {
        "run", "--db", book, "--now", kNow, "--out", PathText("r.txt"), "--jobs", jobs};
    for (const std::string& arg : mistake.args) args.push_back(Expanded(arg, dir_.string()));
    HostResult result = Host(args);
    const std::string text = std::filesystem::exists(Path("r.txt")) ? ReadFile(Path("r.txt")) : "";
    std::filesystem::remove(Path("r.txt"));
    return std::pair{result, text};
  };
  const auto [one, one_text] = run("1");
  const auto [many, many_text] = run("3");
  EXPECT_EQ(many.status, one.status);
  EXPECT_EQ(many.err, one.err);
  EXPECT_EQ(many.out, one.out);
  EXPECT_TRUE(many_text == one_text) << "the files differ";
}

INSTANTIATE_TEST_SUITE_P(Users, MistakeTest, ::testing::ValuesIn(Mistakes()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Users, RefusedWithJobsTest, ::testing::ValuesIn(RefusedOrWarned()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nrw::nrwhost::test_support
