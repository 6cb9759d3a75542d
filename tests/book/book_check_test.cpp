// The book check: a sound book gives no finding; each fault gives one finding naming its
// table, counting what it concerns and showing an example; a run's period check sees only the
// dates that would drop out of that run.
#include <gtest/gtest.h>

#include <ostream>

#include "book/book_dictionary.h"
#include "nrw/book/book_check.h"
#include "nrw/book/schema.h"
#include "nrw/book/tax_kinds.h"
#include "nrw/data/connection.h"
#include "support/fiscal_database.h"

namespace nrw {
namespace {

using test_support::TTempDir;

std::string AllText(const std::vector<TBookFinding>& findings) {
  std::string text;
  for (const TBookFinding& finding : findings) text += finding.Text() + "\n";
  return text;
}

class BookCheckTest : public ::testing::Test {
 protected:
  BookCheckTest() : connection_(OpenConnection(dir_.File("livro.sqlite"), false)) {
    test_support::WriteFiscalFixture(*connection_);
  }
  TTempDir dir_;
  std::unique_ptr<IConnection> connection_;
};

TEST_F(BookCheckTest, TheSchemaHoldsEveryColumnTheReportReads) {
  const TBookStructure structure = CheckBookStructure(*connection_);
  EXPECT_FALSE(structure.Empty);
  EXPECT_EQ(structure.Tables, static_cast<int>(SchemaTables().size()));
  int columns = 0;
  for (const TBookTable& table : BookTables()) columns += static_cast<int>(table.Columns.size());
  EXPECT_EQ(structure.Columns, columns);
  EXPECT_EQ(AllText(structure.Findings), "");
}

TEST_F(BookCheckTest, ASoundBookHasNoFinding) {
  EXPECT_EQ(AllText(CheckBookData(*connection_)), "");
}

struct Damage {
  const char* name;
  const char* sql;
  std::vector<std::string> expected;  // parts of the one finding's text, in order
};

void PrintTo(const Damage& damage, std::ostream* os) {
  *os << damage.name;
}

class BookDataDamage : public BookCheckTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(BookDataDamage, GivesOneFindingWithItsCountAndAnExample) {
  connection_->ExecuteScript(GetParam().sql);
  const std::vector<TBookFinding> findings = CheckBookData(*connection_);
  ASSERT_EQ(findings.size(), 1u) << AllText(findings);
  const std::string text = findings.front().Text();
  size_t from = 0;
  for (const std::string& part : GetParam().expected) {
    const size_t at = text.find(part, from);
    EXPECT_NE(at, std::string::npos) << "'" << part << "' in: " << text;
    if (at != std::string::npos) from = at + part.size();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BookDataDamage,
    ::testing::Values(
        Damage{"DateWithTime",
               "update LCTOFISSAI set DATALCTOFIS = '2026-01-20 18:00:00' where CHAVELCTOFISSAI "
               "= 20",
               {"LCTOFISSAI.DATALCTOFIS: 1 data com hora", "empresa 1, chave 20",
                "'2026-01-20 18:00:00'"}},
        Damage{"DayFirstText",
               "update LCTOFISENT set DATALCTOFIS = '31/01/2026' where CHAVELCTOFISENT = 11; "
               "update LCTOFISENT set DATALCTOFIS = '01/02/2026' where CHAVELCTOFISENT = 12",
               {"LCTOFISENT.DATALCTOFIS: 2 datas gravadas como texto dd/mm/aaaa", "'31/01/2026'",
                "'01/02/2026'"}},
        Damage{"DateAsNumber",
               "update LCTOFISSAICOMPL set DATALCTOFIS = 46022 where CHAVELCTOFISSAI = 20",
               {"LCTOFISSAICOMPL.DATALCTOFIS: 1 data numa forma que não é data",
                "chave 20, seq 1: '46022'"}},
        Damage{"DateThatDoesNotExist",
               "update LCTOFISSAI set DATALCTOFIS = '2026-02-30' where CHAVELCTOFISSAI = 21",
               {"LCTOFISSAI.DATALCTOFIS: 1 data que não existe", "'2026-02-30'"}},
        Damage{"NullKey",
               "update LCTOFISSAIIMPOSTO set CODIGOCFOP = null where CODIGOCFOP = 5405",
               {"LCTOFISSAIIMPOSTO.CODIGOCFOP: 1 linha com a coluna vazia (NULL)"}},
        Damage{"CfopOfThreeDigits",
               "insert into CFOP (CODIGOCFOP, DESCRCFOP) values (510, 'curto'); update "
               "LCTOFISSAIIMPOSTO set CODIGOCFOP = 510 where CODIGOCFOP = 5405",
               {"LCTOFISSAIIMPOSTO.CODIGOCFOP: 1 CFOP vazio ou que não tem 4 nem 7 dígitos",
                "empresa 1, chave 20: 510"}},
        Damage{"InfiniteAmount",
               "update LCTOFISENTCOMPL set VALORCOMPL = -9e999 where CHAVELCTOFISENT = 10",
               {"LCTOFISENTCOMPL.VALORCOMPL: 1 valor infinito ou acima de 10 trilhões",
                "empresa 1, chave 10: -Inf"}},
        Damage{"CfopNotInTheTable",
               "delete from CFOP where CODIGOCFOP = 6102",
               {"LCTOFISSAIIMPOSTO: 1 CFOP que não está na tabela CFOP (2 linhas de imposto)",
                "sem descrição", "CFOP 6102 (2 linhas de imposto)"}},
        Damage{"CompletedBaseCodeIsDescribedByItsBase",
               "update LCTOFISSAIIMPOSTO set CODIGOCFOP = 5405000 where CODIGOCFOP = 5405; "
               "update LCTOFISSAIIMPOSTO set CODIGOCFOP = 5999 where CODIGOCFOP = 5102",
               {"CFOP 5999 (2 linhas de imposto)"}},
        Damage{"ObservationNotRegistered",
               "delete from SPEDFIS0460 where CODIGOOBS = 2",
               {"LCTOFISSAICOMPL: 1 lançamento complementar sem código de observação",
                "(não é impresso)", "chave 10, seq 1, CODIGOOBS 2"}},
        Damage{"ObservationMissing",
               "update LCTOFISENTCOMPL set CODIGOOBS = null",
               {"LCTOFISENTCOMPL: 1 lançamento complementar", "CODIGOOBS NULL"}},
        Damage{"EstablishmentNotRegistered",
               "delete from ESTAB where CODIGOEMPRESA = 2",
               {"LCTOFISSAI: 1 estabelecimento que não está em ESTAB (1 linha)",
                "empresa 2, estabelecimento 1"}},
        Damage{"OperationNotRegistered",
               "delete from OPERACAOFIS where CODIGOEMPRESA = 2",
               {"LCTOFISSAIIMPOSTO: 1 operação que não está em OPERACAOFIS",
                "empresa 2, operação 1 (1 linha)"}},
        Damage{"TaxRowsWithoutOperation",
               "update LCTOFISSAIIMPOSTO set CODIGOOPERACAOFIS = null where CHAVELCTOFISSAI = 20",
               {"LCTOFISSAIIMPOSTO.CODIGOOPERACAOFIS: ", " de imposto sem operação (vazia, NULL)",
                "sob \"Operação não informada\"", "por exemplo empresa 1, chave 20: CFOP "}},
        Damage{"CompanyNotRegistered",
               "delete from EMPRESA where CODIGOEMPRESA = 2",
               {"LCTOFISSAI: 1 empresa que não está em EMPRESA (1 documento)", "nunca",
                "empresa 2 (1 documento)"}},
        Damage{"TaxRowWithoutDocument",
               "insert into LCTOFISENTIMPOSTO values (1, 99, 2102, 2, 1, 12, 1, 1, 0.12)",
               {"LCTOFISENTIMPOSTO: 1 documento que falta em LCTOFISENT", "nunca são impressas",
                "empresa 1, chave 99"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BookCheckTest, TheStructureNamesMissingTablesColumnsAndUnusableTypes) {
  connection_->ExecuteScript(R"sql(
    drop table SPEDFIS0460;
    alter table LCTOFISSAI drop column SERIENF;
    alter table LCTOFISSAI drop column ESPECIENF;
    drop table PESSOA;
    create table PESSOA (CODIGOEMPRESA INTEGER, CODIGOPESSOA VARCHAR(10), SIGLAESTADO CHAR(2));
    drop table LCTOFISENTCOMPL;
    create view LCTOFISENTCOMPL as select CODIGOEMPRESA, CODIGOESTAB, CHAVELCTOFISSAI
      CHAVELCTOFISENT, SEQ, DATALCTOFIS || '' DATALCTOFIS, CODIGOOPERACAOFIS, BASECALCULOCOMPL,
      ALIQCOMPL, VALORCOMPL, CODIGOCFOP, ALIQIMPOSTO, CODIGOOBS from LCTOFISSAICOMPL;
    drop index LCTOFISENT_DATA;
    alter table LCTOFISENT rename column DATALCTOFIS to DATA_OLD;
    alter table LCTOFISENT add column DATALCTOFIS DATETIME;
  )sql");
  const TBookStructure structure = CheckBookStructure(*connection_);
  EXPECT_EQ(AllText(structure.Findings),
            "PESSOA.CODIGOPESSOA: declarada como texto, mas o relatório lê inteiro\n"
            "SPEDFIS0460: falta a tabela\n"
            "LCTOFISENT.DATALCTOFIS: declarada como data e hora, mas o relatório lê data "
            "(declare-a DATE)\n"
            "LCTOFISSAI: faltam as colunas ESPECIENF, SERIENF\n")
      << "a view's computed column (LCTOFISENTCOMPL.DATALCTOFIS) is judged by its values";
}

TEST(BookCheck, ABookWithoutCompaniesHasNothingToPrint) {
  TTempDir dir;
  const auto connection = OpenConnection(dir.File("novo.sqlite"), false);
  CreateSchema(*connection);
  EXPECT_EQ(AllText(CheckBookData(*connection)),
            "EMPRESA: nenhuma empresa cadastrada: o relatório não tem o que imprimir\n");
}

TEST(BookCheck, AnEmptyDatabaseHasNoneOfTheTables) {
  TTempDir dir;
  const auto connection = OpenConnection(dir.File("vazio.sqlite"), false);
  const TBookStructure structure = CheckBookStructure(*connection);
  EXPECT_TRUE(structure.Empty);
  // Every table but the optional one (IMPOSTO) is missing.
  EXPECT_EQ(structure.Findings.size(), SchemaTables().size() - 1);
}

// Before a run the dates are looked at one distinct value after another through the index of
// company and date (only a date of another form then leads to the full look): the forms that
// sort among or before the ISO dates of a company are found all the same.
TEST_F(BookCheckTest, ARunFindsADateOfAnotherFormWhereverItSortsAmongTheOthers) {
  struct TCase {
    std::string Update;
    std::string Finding;  // empty: none
  };
  const std::vector<TCase> cases = {
      {"update LCTOFISSAI set DATALCTOFIS = '2026-01-15' where CHAVELCTOFISSAI = 21", ""},
      // the same day as another document's date, and the company's last value
      {"update LCTOFISSAI set DATALCTOFIS = '2026-01-20 08:00' where CHAVELCTOFISSAI = 21",
       "LCTOFISSAI.DATALCTOFIS: 1 data com hora"},
      // a number sorts before every text
      {"update LCTOFISSAI set DATALCTOFIS = 20260110 where CHAVELCTOFISSAI = 21",
       "LCTOFISSAI.DATALCTOFIS: 1 data numa forma que não é data"},
      {"update LCTOFISSAI set DATALCTOFIS = '10/01/2026' where CHAVELCTOFISSAI = 21",
       "LCTOFISSAI.DATALCTOFIS: 1 data gravada como texto dd/mm/aaaa"},
  };
  for (const TCase& c : cases) {
    connection_->BeginTransaction();
    connection_->ExecuteScript(c.Update);
    const std::string found = AllText(
        CheckPeriodDates(*connection_, {{1, 1}}, EncodeDate(2026, 1, 1), EncodeDate(2026, 1, 31)));
    connection_->Rollback();
    if (c.Finding.empty()) {
      EXPECT_EQ(found, "") << c.Update;
    } else {
      EXPECT_NE(found.find(c.Finding), std::string::npos) << c.Update << "\n" << found;
    }
  }
}

TEST_F(BookCheckTest, ARunSeesOnlyTheDatesThatWouldDropOutOfItsPeriod) {
  connection_->ExecuteScript(R"sql(
    update LCTOFISSAI set DATALCTOFIS = '2026-01-31 18:00:00' where CHAVELCTOFISSAI = 20;
    update LCTOFISENT set DATALCTOFIS = '15/01/2026' where CHAVELCTOFISENT = 11;
  )sql");
  const TDateTime january_first = EncodeDate(2026, 1, 1);
  const TDateTime january_last = EncodeDate(2026, 1, 31);
  const std::vector<TCodeInterval> company1 = {{1, 1}};
  const std::string january =
      AllText(CheckPeriodDates(*connection_, company1, january_first, january_last));
  EXPECT_NE(january.find("LCTOFISSAI.DATALCTOFIS: 1 data com hora"), std::string::npos) << january;
  EXPECT_NE(january.find("LCTOFISENT.DATALCTOFIS: 1 data gravada como texto"), std::string::npos)
      << january;
  EXPECT_EQ(AllText(CheckPeriodDates(*connection_, company1, EncodeDate(2026, 2, 1),
                                     EncodeDate(2026, 2, 28))),
            "")
      << "dates of another period";
  EXPECT_EQ(AllText(CheckPeriodDates(*connection_, {{2, 2}}, january_first, january_last)), "")
      << "another company";

  connection_->Execute("update LCTOFISSAICOMPL set DATALCTOFIS = 'ontem' where SEQ = 1");
  EXPECT_NE(AllText(CheckPeriodDates(*connection_, company1, EncodeDate(2026, 2, 1),
                                     EncodeDate(2026, 2, 28)))
                .find("LCTOFISSAICOMPL.DATALCTOFIS: 3 datas numa forma que não é data"),
            std::string::npos)
      << "a date that cannot be read could be in any period";
}

TEST_F(BookCheckTest, ARunSeesTheCfopsAndAmountsOfItsPeriodThatCannotPrint) {
  connection_->ExecuteScript(R"sql(
    update LCTOFISSAIIMPOSTO set CODIGOCFOP = null where CHAVELCTOFISSAI = 20;
    update LCTOFISSAIIMPOSTO set VALORCONTABIL = 1e13 where CHAVELCTOFISSAI = 22;
    update LCTOFISENTIMPOSTO set BASEIMPOSTO = -9999999999999.99 where CHAVELCTOFISENT = 11;
  )sql");
  const std::string january = AllText(
      CheckPeriodValues(*connection_, {{1, 1}}, EncodeDate(2026, 1, 1), EncodeDate(2026, 1, 31)));
  EXPECT_NE(january.find("LCTOFISSAIIMPOSTO.CODIGOCFOP: 1 CFOP vazio"), std::string::npos)
      << january;
  EXPECT_EQ(january.find("VALORCONTABIL"), std::string::npos)
      << "the exit of 31/12/2025 is outside the period: " << january;
  EXPECT_EQ(january.find("BASEIMPOSTO"), std::string::npos)
      << "just below 10 trillion prints: " << january;
  EXPECT_EQ(AllText(CheckPeriodValues(*connection_, {{2, 2}}, EncodeDate(2026, 1, 1),
                                      EncodeDate(2026, 1, 31))),
            "")
      << "another company";
  EXPECT_NE(AllText(CheckPeriodValues(*connection_, {{1, 1}}, EncodeDate(2025, 12, 1),
                                      EncodeDate(2025, 12, 31)))
                .find("LCTOFISSAIIMPOSTO.VALORCONTABIL: 1 valor infinito ou acima de 10 trilhões"),
            std::string::npos);
}

// A tax row without operation prints apart, so a run only warns about it: of its own period and
// kind.
TEST_F(BookCheckTest, ARunIsWarnedOfTheTaxRowsOfItsPeriodWithoutOperation) {
  connection_->Execute(
      "update LCTOFISSAIIMPOSTO set CODIGOOPERACAOFIS = null where CHAVELCTOFISSAI = 20");
  const auto findings = [&](TDateTime first, TDateTime last, int64_t kind) {
    return CheckPeriodValues(*connection_, {{1, 1}}, first, last, kind);
  };
  const std::vector<TBookFinding> january =
      findings(EncodeDate(2026, 1, 1), EncodeDate(2026, 1, 31), kEveryTaxKind);
  ASSERT_EQ(january.size(), 1u) << AllText(january);
  EXPECT_TRUE(january.front().WarnOnly);
  EXPECT_EQ(january.front().Subject, "LCTOFISSAIIMPOSTO.CODIGOOPERACAOFIS");
  EXPECT_EQ(AllText(findings(EncodeDate(2026, 2, 1), EncodeDate(2026, 2, 28), kEveryTaxKind)), "");
  EXPECT_EQ(AllText(findings(EncodeDate(2026, 1, 1), EncodeDate(2026, 1, 31), 9)), "")
      << "a kind the document's rows do not have";
}

TEST_F(BookCheckTest, UnprintedComplementaryEntriesOfThePeriod) {
  connection_->Execute("delete from SPEDFIS0460 where CODIGOOBS = 1");
  const std::string january = AllText(CheckUnprintedComplementary(
      *connection_, {{1, 1}}, EncodeDate(2026, 1, 1), EncodeDate(2026, 1, 31)));
  EXPECT_NE(january.find("LCTOFISENTCOMPL: 1 lançamento complementar"), std::string::npos)
      << january;
  EXPECT_NE(january.find("LCTOFISSAICOMPL: 1 lançamento complementar"), std::string::npos)
      << january << "the exit of 31/12/2025 is outside the period";
}

// A read-only file is checked table by table on connections of their own, side by side: the
// findings, and the error when one check fails, are those of one connection checking in turn.
TEST_F(BookCheckTest, ChecksSideBySideFindWhatOneConnectionFindsInTurn) {
  connection_->ExecuteScript(R"sql(
    update LCTOFISSAI set DATALCTOFIS = '2026-01-31 18:00:00' where CHAVELCTOFISSAI = 20;
    update LCTOFISENT set DATALCTOFIS = '15/01/2026' where CHAVELCTOFISENT = 11;
    update LCTOFISSAICOMPL set DATALCTOFIS = 'ontem' where SEQ = 1;
    update LCTOFISENTCOMPL set DATALCTOFIS = '2026-02-30' where SEQ = 1;
    delete from SPEDFIS0460 where CODIGOOBS = 1;
  )sql");
  const std::vector<TCodeInterval> company1 = {{1, 1}};
  const TDateTime first = EncodeDate(2026, 1, 1);
  const TDateTime last = EncodeDate(2026, 1, 31);
  const auto checks = [&](IConnection& connection) {
    return AllText(CheckBookData(connection)) + "--\n" +
           AllText(CheckPeriodDates(connection, company1, first, last)) + "--\n" +
           AllText(CheckUnprintedComplementary(connection, company1, first, last));
  };
  const std::string in_turn = checks(*connection_);
  for (const char* table : {"LCTOFISENT", "LCTOFISSAI", "LCTOFISSAICOMPL", "LCTOFISENTCOMPL"}) {
    EXPECT_NE(in_turn.find(std::string(table) + ".DATALCTOFIS"), std::string::npos) << table;
  }
  {
    // The reader's snapshot holds the file until it ends.
    const auto reader = OpenConnection(dir_.File("livro.sqlite"), true);
    ASSERT_NE(reader->OpenSideReader(), nullptr);
    EXPECT_EQ(checks(*reader), in_turn);
  }

  connection_->Execute("drop table LCTOFISENTCOMPL");
  connection_->Execute("drop table LCTOFISSAICOMPL");
  const auto message = [&](IConnection& connection) -> std::string {
    try {
      CheckPeriodDates(connection, company1, first, last);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "no error";
  };
  const std::string error = message(*connection_);
  EXPECT_NE(error.find("LCTOFISENTCOMPL"), std::string::npos) << error;
  EXPECT_EQ(message(*OpenConnection(dir_.File("livro.sqlite"), true)), error);
}

// A read-only file is one snapshot for as long as its connection lives. In a rollback-journal
// book no writer commits meanwhile; in a WAL book one does, and the side-by-side checks, each on
// a snapshot of its own, then fail instead of mixing two moments of the book. The next check
// reads the book as it stands.
TEST_F(BookCheckTest, ChecksSideBySideReadOneMomentOrFail) {
  for (const bool wal : {false, true}) {
    SCOPED_TRACE(wal ? "wal" : "rollback journal");
    connection_->ExecuteScript(wal ? "PRAGMA journal_mode = wal" : "PRAGMA journal_mode = delete");
    ASSERT_EQ(AllText(CheckBookData(*connection_)), "");
    const auto reader = OpenConnection(dir_.File("livro.sqlite"), true);
    connection_->ExecuteScript("PRAGMA busy_timeout = 0");
    bool committed = true;
    try {
      connection_->ExecuteScript("delete from SPEDFIS0460");
    } catch (const EDatabaseError&) {
      committed = false;
    }
    connection_->ExecuteScript("PRAGMA busy_timeout = 5000");
    EXPECT_EQ(committed, wal);
    if (!wal) {
      EXPECT_EQ(AllText(CheckBookData(*reader)), "") << "the book as the snapshot holds it";
      continue;
    }
    EXPECT_THROW(CheckBookData(*reader), EBookChanged);
    EXPECT_NE(AllText(CheckBookData(*reader)).find("SPEDFIS0460"), std::string::npos);
  }
}

TEST_F(BookCheckTest, SelectionsMatchRegisteredEstablishmentsAndCfops) {
  EXPECT_TRUE(EstablishmentsMatch(*connection_, {{1, 1}}, {{3, 3}}));
  EXPECT_FALSE(EstablishmentsMatch(*connection_, {{2, 2}}, {{3, 3}}));
  EXPECT_FALSE(EstablishmentsMatch(*connection_, {}, {{9, 12}}));
  EXPECT_TRUE(EstablishmentsMatch(*connection_, {}, {}));
  EXPECT_TRUE(CfopsMatch(*connection_, {{5102, 5102}}));
  EXPECT_TRUE(CfopsMatch(*connection_, {{5102001, 5102001}}));
  EXPECT_FALSE(CfopsMatch(*connection_, {{5949, 5949}, {1000, 1101}}));
  EXPECT_TRUE(CfopsMatch(*connection_, {}));
}

}  // namespace
}  // namespace nrw
