// The EFD import: random files of the generator land in the book with the file's own figures;
// malformed files raise one clear error and leave the book as it was; a second import of an
// establishment and period is refused unless it replaces the first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "book_sums.h"
#include "nrw/book/efd_import.h"
#include "nrw/book/import_error.h"
#include "nrw/book/schema.h"
#include "nrw/data/connection.h"
#include "support/efd_generator.h"
#include "support/scratch_dir.h"

namespace nrw::book {
namespace {

using test_support::EfdExpected;
using test_support::EfdFileOptions;
using test_support::GenerateEfd;
using ::testing::HasSubstr;

class EfdImportTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = scratch_.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  TImportSummary Import(const std::string& path, TImportOptions options = {}) {
    return ImportEfd(*connection_, path, path, options);
  }

  int64_t Count(const std::string& sql) {
    auto statement = connection_->Prepare(sql);
    return statement->Step() ? statement->ColumnInt64(0) : -1;
  }

  std::vector<std::string> Column(const std::string& sql) {
    auto statement = connection_->Prepare(sql);
    std::vector<std::string> values;
    while (statement->Step()) {
      values.emplace_back(statement->ValueClass(0) == TValueClass::vcNull
                              ? "NULL"
                              : std::string(statement->ColumnText(0)));
    }
    return values;
  }

  std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> BookKind(int kind) {
    std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> sums;
    for (const auto& [movement, table] : {std::pair{0, "ENT"}, std::pair{1, "SAI"}}) {
      auto statement = connection_->Prepare(
          std::string("select CODIGOCFOP, sum(BASEIMPOSTO), sum(VALORIMPOSTO) from LCTOFIS") +
          table + "IMPOSTO where TIPOIMPOSTO = " + std::to_string(kind) + " group by CODIGOCFOP");
      while (statement->Step()) {
        sums[{movement, static_cast<int>(statement->ColumnInt64(0))}] = {
            Cents(statement->ColumnDouble(1)), Cents(statement->ColumnDouble(2))};
      }
    }
    return sums;
  }

  int64_t BookRows() {
    return Count(
        "select (select count(*) from LCTOFISENT) + (select count(*) from LCTOFISSAI) + "
        "(select count(*) from LCTOFISENTIMPOSTO) + (select count(*) from "
        "LCTOFISSAIIMPOSTO)");
  }

  test_support::ScratchDir scratch_;
  std::unique_ptr<IConnection> connection_ = OpenConnection(scratch_.File("livro.sqlite"), false);
};

struct RandomCase {
  const char* Name;
  EfdFileOptions Options;
};

class EfdRandomFileTest : public EfdImportTest, public ::testing::WithParamInterface<RandomCase> {};

TEST_P(EfdRandomFileTest, BringsTheFilesFiguresIntoTheBook) {
  EfdExpected expected;
  const std::string path = Write("efd.txt", GenerateEfd(GetParam().Options, &expected));
  const TImportSummary summary = Import(path);

  EXPECT_EQ(summary.Documents, expected.Documents);
  EXPECT_EQ(summary.Cancelled, expected.Cancelled);
  EXPECT_EQ(summary.TaxRows, expected.TaxRows);
  EXPECT_EQ(summary.Participants, expected.Participants);
  EXPECT_EQ(summary.Complementary, expected.Complementary);
  EXPECT_EQ(summary.Unplaced, expected.Unplaced);
  EXPECT_EQ(
      Count("select count(*) from LCTOFISENTCOMPL") + Count("select count(*) from LCTOFISSAICOMPL"),
      expected.Complementary);

  std::map<test_support::EfdKey, test_support::EfdSums> wanted;
  for (auto [key, sums] : expected.Icms) {
    sums.Accounting = 0;
    wanted[key] = sums;
  }
  const auto book = IcmsSums(*connection_);
  ASSERT_EQ(book.size(), wanted.size());
  for (const auto& [key, sums] : wanted) {
    const auto& [movement, cfop, rate] = key;
    SCOPED_TRACE(testing::Message()
                 << "movimento " << movement << " CFOP " << cfop << " alíquota " << rate);
    ASSERT_TRUE(book.contains(key));
    EXPECT_EQ(book.at(key).Value, sums.Value);
    EXPECT_EQ(book.at(key).Base, sums.Base);
    EXPECT_EQ(book.at(key).Tax, sums.Tax);
  }
  EXPECT_EQ(BookKind(3), expected.St);
  EXPECT_EQ(BookKind(2), expected.Ipi);
  // Every document lands in the period, and cancelled ones carry no tax line.
  EXPECT_EQ(Count("select count(*) from LCTOFISENT where DATALCTOFIS not between '2026-03-01' and "
                  "'2026-03-31'") +
                Count("select count(*) from LCTOFISSAI where DATALCTOFIS not between "
                      "'2026-03-01' and '2026-03-31'"),
            0);
  EXPECT_EQ(Count("select count(*) from LCTOFISSAI D where not exists (select 1 from "
                  "LCTOFISSAIIMPOSTO I where I.CODIGOEMPRESA = D.CODIGOEMPRESA and "
                  "I.CHAVELCTOFISSAI = D.CHAVELCTOFISSAI)"),
            expected.Cancelled);
  if (GetParam().Options.Documents >= 800) {  // the large file meets every case
    EXPECT_GT(expected.Cancelled, 0);
    EXPECT_GT(expected.Complementary, 0);
    EXPECT_GT(expected.Unplaced, 0);
    EXPECT_FALSE(expected.St.empty());
    EXPECT_FALSE(expected.Ipi.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, EfdRandomFileTest,
    ::testing::Values(
        RandomCase{"Latin1Crlf", {.Seed = 1, .Documents = 60}},
        RandomCase{
            "Utf8Lf",
            {.Seed = 2, .Documents = 60, .Latin1 = false, .Crlf = false, .Signature = false}},
        RandomCase{"OlderLayout", {.Seed = 3, .Documents = 60, .OldLayout = true}},
        RandomCase{"Large", {.Seed = 4, .Documents = 800}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EfdImportTest, TakesCompanyEstablishmentParticipantsAndNamesFromTheFile) {
  Import(Write("efd.txt", GenerateEfd({.Seed = 5})));
  EXPECT_EQ(Column("select CODIGOEMPRESA || ' ' || NOMEEMPRESA || ' ' || CNPJ from EMPRESA"),
            std::vector<std::string>{"1 Comércio São João Ltda 12345678000190"});
  EXPECT_EQ(Column("select CODIGOESTAB || ' ' || SIGLAESTADO from ESTAB"),
            std::vector<std::string>{"1 SP"});
  EXPECT_EQ(Column("select NOMEPESSOA || ' ' || SIGLAESTADO from PESSOA order by CODIGOPESSOA"),
            (std::vector<std::string>{
                "Distribuidora São João Ltda SP", "Açougue e Mercearia Irmãos Ávila RJ",
                "Indústria Mineira de Peças S.A. MG", "Cooperativa Agrícola do Paraná PR",
                "Importadora del Plata S.A. EX", "Companhia Energética Paulista SP",
                "Transportes Rápidos Nordeste Ltda PE", "Telefônica Brasília DF"}));
  EXPECT_EQ(Column("select DESCRCFOP from CFOP where CODIGOCFOP = 1253"),
            std::vector<std::string>{"Compra de energia elétrica por estabelecimento comercial"});
  EXPECT_EQ(Column("select DESCROBS from SPEDFIS0460 order by CODIGOOBS"),
            (std::vector<std::string>{"Diferencial de alíquota", "Estorno de crédito"}));
  // NFC-e carry no participant.
  EXPECT_GT(Count("select count(*) from LCTOFISSAI where ESPECIENF = 'NFCE' and CODIGOPESSOA is "
                  "null"),
            0);
  EXPECT_EQ(Count("select count(*) from LCTOFISSAI where ESPECIENF = 'NFCE' and CODIGOPESSOA is "
                  "not null"),
            0);
}

TEST_F(EfdImportTest, ABranchJoinsItsCompanyAndCodesStayTheSameAcrossFiles) {
  Import(Write("matriz.txt", GenerateEfd({.Seed = 6})));
  const auto codes = Column("select CODIGOPESSOA || ' ' || NOMEPESSOA from PESSOA order by 1");
  const TImportSummary branch =
      Import(Write("filial.txt", GenerateEfd({.Seed = 7, .Cnpj = "12345678000271"})));
  EXPECT_EQ(branch.Company, 1);
  EXPECT_EQ(branch.Establishment, 2);
  EXPECT_EQ(Column("select CODIGOPESSOA || ' ' || NOMEPESSOA from PESSOA order by 1"), codes);
  EXPECT_EQ(Count("select count(*) from EMPRESA"), 1);
  // Another company: the next code, or the one asked for.
  EXPECT_EQ(Import(Write("outra.txt", GenerateEfd({.Seed = 8, .Cnpj = "98765432000198"}))).Company,
            2);
  EXPECT_EQ(Import(Write("terceira.txt", GenerateEfd({.Seed = 9, .Cnpj = "11111111000191"})),
                   {.Company = 40})
                .Company,
            40);
  EXPECT_THAT(
      [&] {
        Import(Write("quarta.txt", GenerateEfd({.Seed = 9, .Cnpj = "22222222000191"})),
               {.Company = 40});
      },
      ::testing::ThrowsMessage<EImportError>(HasSubstr("--company 40")));
}

TEST_F(EfdImportTest, RefusesTheSamePeriodAgainUnlessItReplacesTheFirstImport) {
  const std::string first = Write("primeiro.txt", GenerateEfd({.Seed = 10}));
  Import(first);
  const int64_t rows = BookRows();
  EXPECT_THAT([&] { Import(first); },
              ::testing::ThrowsMessage<EImportRefused>(HasSubstr("--replace")));
  EXPECT_EQ(BookRows(), rows);

  EfdExpected expected;
  const std::string second = Write("segundo.txt", GenerateEfd({.Seed = 11}, &expected));
  const TImportSummary summary = Import(second, {.Replace = true});
  EXPECT_TRUE(summary.Replaced);
  EXPECT_EQ(Count("select count(*) from LCTOFISENTIMPOSTO") +
                Count("select count(*) from LCTOFISSAIIMPOSTO"),
            expected.TaxRows);
  EXPECT_EQ(Column("select ARQUIVO from IMPORTACAO"), std::vector<std::string>{second});
  EXPECT_EQ(Count("select DOCUMENTOS from IMPORTACAO"), expected.Documents);
  EXPECT_EQ(Column("select length(HASHARQUIVO) from IMPORTACAO"), std::vector<std::string>{"64"});
  // Another month of the same establishment is another import.
  Import(Write("abril.txt", GenerateEfd({.Seed = 12, .Month = 4})));
  EXPECT_EQ(Count("select count(*) from IMPORTACAO"), 2);
}

TEST_F(EfdImportTest, AnEmptyFieldIsNullNotZero) {
  std::string text = GenerateEfd({.Seed = 13, .Latin1 = false, .Signature = false});
  // The first C190's VL_BC_ICMS emptied.
  const size_t c190 = text.find("|C190|");
  size_t field = c190;
  for (int i = 0; i < 5; ++i) field = text.find('|', field + 1);
  const size_t end = text.find('|', field + 1);
  text.erase(field + 1, end - field - 1);
  Import(Write("efd.txt", text));
  EXPECT_EQ(Count("select count(*) from LCTOFISENTIMPOSTO where BASEIMPOSTO is null") +
                Count("select count(*) from LCTOFISSAIIMPOSTO where BASEIMPOSTO is null"),
            1);
}

// A valid file turned into a malformed one: the error names what the user must look at.
struct MalformedCase {
  const char* Name;
  std::function<void(std::vector<std::string>&)> Spoil;
  std::vector<std::string> Message;
};

size_t FindRecord(const std::vector<std::string>& lines, const std::string& record) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("|" + record + "|")) return i;
  }
  ADD_FAILURE() << "no " << record;
  return 0;
}

// Replaces field `n` (1 is REG) of the line.
void SetField(std::string& line, int n, const std::string& value) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) start = line.find('|', start) + 1;
  const size_t end = line.find('|', start);
  line.replace(start, end - start, value);
}

const std::vector<MalformedCase> kMalformed = {
    {"Truncated", [](auto& l) { l.resize(l.size() / 2); }, {"sem o registro 9999", "truncado"}},
    {"FieldMissing",
     [](auto& l) {
       std::string& line = l[FindRecord(l, "C190")];
       line.erase(line.rfind('|', line.size() - 2) + 1);
     },
     {"registro C190", "11 campos", "leiaute tem 12"}},
    {"BadNumber",
     [](auto& l) { SetField(l[FindRecord(l, "C190")], 5, "1.234,56"); },
     {"registro C190, campo VL_OPR", "número inválido \"1.234,56\""}},
    {"TooManyDecimals",
     [](auto& l) { SetField(l[FindRecord(l, "C190")], 6, "10,123"); },
     {"campo VL_BC_ICMS", "casas decimais"}},
    {"BadDate",
     [](auto& l) { SetField(l[FindRecord(l, "C100")], 10, "30022026"); },
     {"registro C100, campo DT_DOC", "data inválida \"30022026\""}},
    {"ChildWithoutParent",
     [](auto& l) { l.insert(l.begin() + FindRecord(l, "C001") + 1, l[FindRecord(l, "C190")]); },
     {"registro C190", "sem o registro C100"}},
    {"AdjustmentWithoutObservation",
     [](auto& l) {
       l.insert(l.begin() + FindRecord(l, "C190") + 1,
                "|C197|SP10090718|x||100,00|18,00|18,00|0,00|");
     },
     {"registro C197", "sem o registro C195"}},
    {"UnknownRecord",
     [](auto& l) { l.insert(l.begin() + FindRecord(l, "C001") + 1, "|X123|a|"); },
     {"registro desconhecido \"X123\""}},
    {"NotAPipeLine",
     [](auto& l) { l.insert(l.begin() + FindRecord(l, "C001") + 1, "C100;1;0"); },
     {"não tem o formato"}},
    {"ParticipantNotDeclared",
     [](auto& l) { SetField(l[FindRecord(l, "C500")], 4, "ZZZ"); },
     {"campo COD_PART", "participante \"ZZZ\" sem registro 0150"}},
    {"CfopOfTheOtherMovement",
     [](auto& l) { SetField(l[FindRecord(l, "D190")], 3, "5353"); },
     {"registro D190, campo CFOP", "CFOP 5353 de saída num documento de entrada"}},
    {"LineCountOf9999",
     [](auto& l) { SetField(l.back(), 2, "3"); },
     {"registro 9999, campo QTD_LIN", "conta 3 linhas"}},
    {"DoesNotStartWith0000",
     [](auto& l) { std::swap(l[0], l[1]); },
     {"linha 1", "deve começar pelo registro 0000"}},
};

class EfdMalformedTest : public EfdImportTest,
                         public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(EfdMalformedTest, NamesTheFaultAndImportsNothing) {
  CreateSchema(*connection_);
  const std::string text =
      GenerateEfd({.Seed = 14, .Latin1 = false, .Crlf = false, .Signature = false});
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  GetParam().Spoil(lines);
  std::string spoiled;
  for (const std::string& line : lines) spoiled += line + "\n";
  const std::string path = Write("ruim.txt", spoiled);
  try {
    Import(path);
    FAIL() << "imported";
  } catch (const EImportError& error) {
    EXPECT_THAT(error.what(), HasSubstr(path));
    for (const std::string& part : GetParam().Message) EXPECT_THAT(error.what(), HasSubstr(part));
    EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
  }
  EXPECT_EQ(BookRows(), 0);
  EXPECT_FALSE(connection_->TableExists("IMPORTACAO")) << "the importer's tables too";
  EXPECT_EQ(Count("select count(*) from PESSOA"), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, EfdMalformedTest, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace nrw::book
