// The NF-e import: a month of invoices lands in the book as the EFD's analytic records would
// have it; the same key is one document; cancellations remove tax lines; files that are no
// authorized NF-e of the company are refused, naming file and element, with nothing written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "book_sums.h"
#include "nrw/book/import_error.h"
#include "nrw/book/nfe_import.h"
#include "nrw/book/schema.h"
#include "nrw/data/connection.h"
#include "support/nfe_generator.h"
#include "support/scratch_dir.h"

namespace nrw::book {
namespace {

using test_support::NfeExpected;
using ::testing::HasSubstr;

const std::string kOwn = "12345678000190";

class NfeImportTest : public ::testing::Test {
 protected:
  TImportSummary Import(const std::filesystem::path& path, TNfeImportOptions options = {}) {
    if (options.OwnCnpjs.empty()) options.OwnCnpjs = {kOwn};
    return ImportNfe(*connection_, path, path.string(), options);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(scratch_ / name, std::ios::binary) << text;
    return scratch_.File(name);
  }
  int64_t Count(const std::string& sql) {
    auto statement = connection_->Prepare(sql);
    return statement->Step() ? statement->ColumnInt64(0) : -1;
  }
  int64_t TaxRows() {
    return Count(
        "select (select count(*) from LCTOFISENTIMPOSTO) + (select count(*) from "
        "LCTOFISSAIIMPOSTO)");
  }
  int64_t Documents() {
    return Count("select (select count(*) from LCTOFISENT) + (select count(*) from LCTOFISSAI)");
  }

  test_support::ScratchDir scratch_;
  std::unique_ptr<IConnection> connection_ = OpenConnection(scratch_.File("livro.sqlite"), false);
};

TEST_F(NfeImportTest, AMonthOfInvoicesLandsAsTheirAnalyticRecords) {
  NfeExpected expected;
  const auto files =
      test_support::GenerateNfeSet({.Seed = 3, .Invoices = 40}, scratch_ / "nfe", &expected);
  for (const auto& file : files) Import(file);
  EXPECT_EQ(Documents(), expected.Documents);
  EXPECT_EQ(TaxRows(), expected.TaxRows);
  const auto book = IcmsSums(*connection_);
  ASSERT_EQ(book.size(), expected.Icms.size());
  for (const auto& [key, sums] : expected.Icms) {
    ASSERT_TRUE(book.contains(key));
    EXPECT_EQ(book.at(key).Value, sums.Value);
    EXPECT_EQ(book.at(key).Base, sums.Base);
    EXPECT_EQ(book.at(key).Tax, sums.Tax);
  }
  // Suppliers' invoices are entries under the own CFOP; the receiver abroad is EX.
  EXPECT_GT(Count("select count(*) from LCTOFISENTIMPOSTO where CODIGOCFOP = 1102"), 0);
  EXPECT_EQ(Count("select count(*) from LCTOFISENTIMPOSTO where CODIGOCFOP >= 5000"), 0);
  EXPECT_EQ(Count("select count(*) from PESSOA where SIGLAESTADO = 'EX'"), 1);
  EXPECT_EQ(Count("select count(*) from IMPORTACAONFE where CANCELADA = 1"),
            static_cast<int64_t>(expected.CancelledKeys.size()));
}

TEST_F(NfeImportTest, TheSameKeyIsOneDocumentAndACancellationMayComeFirst) {
  const auto files =
      test_support::GenerateNfeSet({.Seed = 4, .Invoices = 3, .Cancelled = 1}, scratch_ / "n");
  // files: nfe-100 (cancelled), nfe-101, nfe-102, canc-100
  Import(files[3]);  // the cancellation before its invoice
  EXPECT_EQ(Documents(), 0);
  const TImportSummary cancelled = Import(files[0]);
  EXPECT_EQ(cancelled.Cancelled, 1);
  EXPECT_EQ(cancelled.TaxRows, 0);
  Import(files[1]);
  const int64_t rows = TaxRows();
  const TImportSummary again = Import(files[1]);
  EXPECT_THAT(again.Note, HasSubstr("já está no banco"));
  EXPECT_EQ(Documents(), 2);
  EXPECT_EQ(TaxRows(), rows);
  const TImportSummary replaced = Import(files[1], {.Replace = true});
  EXPECT_TRUE(replaced.Replaced);
  EXPECT_EQ(Documents(), 2);
  EXPECT_EQ(TaxRows(), rows);
  EXPECT_EQ(Count("select count(*) from IMPORTACAO"), 2);
}

TEST_F(NfeImportTest, AThirdPartysInvoiceTakesTheMappedEntryCfop) {
  const std::string key(44, '7');
  const std::string path =
      Write("compra.xml", test_support::NfeInvoiceXml(key, "44555666000199", kOwn));
  Import(path, {.CfopMap = {{5102, 1403}}});
  EXPECT_EQ(Count("select CODIGOCFOP from LCTOFISENTIMPOSTO"), 1403);
  EXPECT_EQ(Count("select count(*) from LCTOFISSAI"), 0);
}

struct RefusedCase {
  const char* Name;
  std::string Xml;
  std::vector<std::string> Message;
};

class NfeRefusedTest : public NfeImportTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(NfeRefusedTest, NamesFileAndElementAndWritesNothing) {
  CreateSchema(*connection_);
  const std::string path = Write("nota.xml", GetParam().Xml);
  try {
    Import(path);
    FAIL() << "imported";
  } catch (const EImportError& error) {
    EXPECT_THAT(error.what(), HasSubstr(path));
    for (const std::string& part : GetParam().Message) EXPECT_THAT(error.what(), HasSubstr(part));
  }
  EXPECT_EQ(Documents(), 0);
  EXPECT_EQ(Count("select count(*) from PESSOA"), 0);
}

std::string Spoiled(const std::string& from, const std::string& to) {
  std::string xml = test_support::NfeInvoiceXml(std::string(44, '1'), kOwn, "11222333000181");
  xml.replace(xml.find(from), from.size(), to);
  return xml;
}

INSTANTIATE_TEST_SUITE_P(
    Files, NfeRefusedTest,
    ::testing::Values(
        RefusedCase{
            "NotAuthorized",
            test_support::NfeInvoiceXml(std::string(44, '1'), kOwn, "11222333000181", "110"),
            {"elemento nfeProc/protNFe/infProt/cStat", "não autorizada (cStat 110"}},
        RefusedCase{"NotAnNfe",
                    "<?xml version=\"1.0\"?><nfeProcX/>",
                    {"não é uma NF-e autorizada nem um evento", "nfeProcX"}},
        RefusedCase{"NotWellFormed", "<nfeProc><NFe>", {"não é um XML bem formado"}},
        RefusedCase{"BadAmount",
                    Spoiled("<vProd>100.00</vProd>", "<vProd>100,00</vProd>"),
                    {"elemento nfeProc/NFe/infNFe/det[1]/prod/vProd", "número inválido"}},
        RefusedCase{"MissingCfop",
                    Spoiled("<CFOP>5102</CFOP>", ""),
                    {"det[1]/prod/CFOP", "elemento obrigatório ausente"}},
        RefusedCase{"NotOurs", Spoiled(kOwn, "99999999000191"), {"--cnpj", "99999999000191"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CfopMapTest, ReadsPairsAndNamesTheBadLine) {
  test_support::ScratchDir scratch;
  std::ofstream(scratch / "mapa.csv") << "CFOP_EMITENTE,CFOP_PROPRIO\n5102,1403\n6102;2403\n";
  EXPECT_EQ(ReadCfopMap(scratch / "mapa.csv"), (std::map<int, int>{{5102, 1403}, {6102, 2403}}));
  std::ofstream(scratch / "ruim.csv") << "5102,1403\n5102\n";
  EXPECT_THAT([&] { ReadCfopMap(scratch / "ruim.csv"); },
              ::testing::ThrowsMessage<EImportError>(HasSubstr("ruim.csv, linha 2")));
}

}  // namespace
}  // namespace nrw::book
