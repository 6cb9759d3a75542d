#include "provider/fis_dp_listar_lcto_fis_total.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/named_params.h"
#include "demo/demo_database.h"
#include "nrw/book/tax_kinds.h"
#include "nrw/data/client_dataset.h"
#include "nrw/data/client_dataset_mem.h"
#include "nrw/data/connection.h"
#include "nrw/data/fd_mem_table.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/number_format.h"
#include "nrw/services/data_services.h"
#include "support/fiscal_database.h"

namespace nrw {
namespace {

using test_support::FieldNames;
using test_support::RowsAsText;
using test_support::TTempDir;
using TRows = std::vector<std::string>;

TRows Sorted(TRows rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(ProviderRegistryTest, TheProviderJoinsTheDataModuleRegistryWhenTheLibraryLoads) {
  const auto provider = CriarDMNovo("TnFisDPListarLctoFisTotal");
  EXPECT_NE(dynamic_cast<TnFisDPListarLctoFisTotal*>(provider.get()), nullptr);
  EXPECT_EQ(provider->ClassName(), "TnFisDPListarLctoFisTotal");
}

// The fixture database (see support/fiscal_database.h) on each back end, opened read only as the
// run's connection, and a provider set up for January 2026 the way the report sets it up.
class ProviderTest : public ::testing::TestWithParam<test_support::TBackend> {
 protected:
  void SetUp() override {
    scope_.reset();
    if (path_.empty()) {
      path_ =
          test_support::FixtureDatabase(GetParam(), "provedor", test_support::WriteFiscalFixture);
    }
    connection_ = OpenConnection(path_, true);
    scope_ = std::make_unique<TDefaultConnectionScope>(*connection_);
    dm_ = std::make_unique<TnFisDPListarLctoFisTotal>();
    dm_->Param("pDataInicial").SetAsDate(EncodeDate(2026, 1, 1));
    dm_->Param("pDataFinal").SetAsDate(EncodeDate(2026, 1, 31));
    dm_->Param("pTipoTotal").SetAsString("4");
    dm_->Param("pCodigoEmpresa").SetAsString("1");
  }

  void Select(int entrada, int saida, std::string_view estab, std::string_view cfop) {
    dm_->Param("pEntrada").SetAsInteger(entrada);
    dm_->Param("pSaida").SetAsInteger(saida);
    dm_->Param("pCodigoEstab").SetValue(estab);
    dm_->Param("pCodigoCFOP").SetValue(cfop);
  }

  TnClientDataSetMem& Table(std::string_view name) { return CDSM(dm_->FindComponent(name)); }

  std::string path_;
  std::unique_ptr<IConnection> connection_;
  std::unique_ptr<TDefaultConnectionScope> scope_;
  std::unique_ptr<TnFisDPListarLctoFisTotal> dm_;
};

const TRows kAllTotals = {
    "A|2|1|2102|2000|2000|160", "A|2|2|2102|500|500|60",    "B|1|1|5102001|200|200|36",
    "B|1|1|5102002|300|300|54", "B|1|1|6102|2000|1500|155", "B|1|3|5405|100|0|0",
};

TEST_P(ProviderTest, TablesOfAPeriodInBothMovements) {
  dm_->Processar();
  EXPECT_EQ(FieldNames(Table("cdsTotal")),
            (TRows{"ORIGEM", "CODIGOOPERACAOFIS", "CODIGOESTAB", "CODIGOCFOP", "VALORCONTABIL",
                   "BASEIMPOSTO", "VALORIMPOSTO"}));
  EXPECT_EQ(RowsAsText(Table("cdsTotal")), Sorted(kAllTotals));

  EXPECT_EQ(RowsAsText(*dm_->DocFiscal()),
            Sorted({"A|1|10|01/01/2026|501|NFE|1|2", "A|2|11|31/01/2026|502|NFE|1|1",
                    "B|1|10|15/01/2026|9001|NFE|1|1", "B|1|21|10/01/2026|9003|NF|1|2",
                    "B|3|20|20/01/2026|9002|NFE|2|3"}));
  EXPECT_EQ(FieldNames(*dm_->Imposto()),
            (TRows{"ORIGEM", "CODIGOESTAB", "CHAVELCTOFIS", "CODIGOCFOP", "CODIGOOPERACAOFIS",
                   "TIPOIMPOSTO", "ALIQIMPOSTO", "VALORCONTABIL", "BASEIMPOSTO", "VALORIMPOSTO",
                   "DATALCTOFIS", "NUMERONF"}));
  const TRows tax_rows = RowsAsText(*dm_->Imposto());
  ASSERT_EQ(tax_rows.size(), 8u);
  EXPECT_EQ(tax_rows.front(), "A|1|10|2102|2|1|12|1000|1000|120|01/01/2026|501");
  EXPECT_EQ(tax_rows.back(), "B|3|20|5405|1|1|0|100|0|0|20/01/2026|9002");
  EXPECT_EQ(dm_->Imposto()->FieldByName("DATALCTOFIS").DataType(), TFieldType::ftDate);

  EXPECT_EQ(RowsAsText(Table("cdsCFOP")),
            Sorted({"2102|1|Compra para comercialização|Compra",
                    "2102|2|Compra para comercialização|Compra",
                    "5102001|1|Venda de mercadoria - desdobramento 001|Venda",
                    "5102002|1|Venda de mercadoria - desdobramento 002|Venda",
                    "5405|3|Venda de mercadoria com ST|Venda",
                    "6102|1|Venda de mercadoria adquirida ou recebida de terceiros|Venda"}));
  EXPECT_EQ(RowsAsText(Table("cdsFilial")),
            Sorted({"1|Matriz|Empresa Teste - São Paulo|SP",
                    "2|Filial BH|Empresa Teste - Belo "
                    "Horizonte|MG",
                    "3|Filial Rio|Empresa Teste - Rio de Janeiro|RJ"}));
  EXPECT_EQ(RowsAsText(Table("cdsOperacaoFis")), (TRows{"1|Venda", "2|Compra"}));
}

struct TSelectionCase {
  int Entrada;
  int Saida;
  std::string Estab;
  std::string Cfop;
  TRows Totals;
  size_t Documents;
};

TEST_P(ProviderTest, MovementEstablishmentAndCfopSelections) {
  const std::vector<TSelectionCase> cases = {
      {0, 0, "", "", kAllTotals, 5},
      {1, 1, "", "", kAllTotals, 5},
      {1, 0, "", "", {"A|2|1|2102|2000|2000|160", "A|2|2|2102|500|500|60"}, 2},
      {0,
       1,
       "",
       "",
       {"B|1|1|5102001|200|200|36", "B|1|1|5102002|300|300|54", "B|1|1|6102|2000|1500|155",
        "B|1|3|5405|100|0|0"},
       3},
      // A base code selects its 7-digit breakdowns; a 7-digit code only itself.
      {0, 0, "", "5102", {"B|1|1|5102001|200|200|36", "B|1|1|5102002|300|300|54"}, 1},
      {0, 0, "", "5102001", {"B|1|1|5102001|200|200|36"}, 1},
      {0,
       0,
       "",
       "2102; 5405",
       {"A|2|1|2102|2000|2000|160", "A|2|2|2102|500|500|60", "B|1|3|5405|100|0|0"},
       3},
      {0, 0, "", "6000-6999", {"B|1|1|6102|2000|1500|155"}, 1},
      {0, 0, "2-3", "", {"A|2|2|2102|500|500|60", "B|1|3|5405|100|0|0"}, 2},
      {0,
       1,
       "1",
       "5102,6102",
       {"B|1|1|5102001|200|200|36", "B|1|1|5102002|300|300|54", "B|1|1|6102|2000|1500|155"},
       2},
      {1, 0, "3", "", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("pEntrada " + std::to_string(c.Entrada) + " pSaida " + std::to_string(c.Saida) +
                 " pCodigoEstab '" + c.Estab + "' pCodigoCFOP '" + c.Cfop + "'");
    Select(c.Entrada, c.Saida, c.Estab, c.Cfop);
    dm_->Processar();
    EXPECT_EQ(RowsAsText(Table("cdsTotal")), Sorted(c.Totals));
    EXPECT_EQ(static_cast<size_t>(dm_->DocFiscal()->RecordCount()), c.Documents);
  }
  Select(0, 0, "2-3", "");
  dm_->Processar();
  EXPECT_EQ(RowsAsText(Table("cdsFilial")),
            Sorted({"2|Filial BH|Empresa Teste - Belo Horizonte|MG",
                    "3|Filial Rio|Empresa Teste - Rio de Janeiro|RJ"}));
  EXPECT_EQ(RowsAsText(Table("cdsCFOP")), Sorted({"2102|2|Compra para comercialização|Compra",
                                                  "5405|3|Venda de mercadoria com ST|Venda"}));
}

// The host's choice of one tax kind: every table is built from that kind's tax rows alone.
TEST_P(ProviderTest, ReadsTheTaxRowsOfTheKindTheHostChose) {
  struct TSelectionGuard {
    ~TSelectionGuard() { SetTaxSelection({}); }
  } guard;
  SetTaxSelection({2, "IPI"});
  dm_->Processar();
  EXPECT_EQ(RowsAsText(Table("cdsTotal")), (TRows{"A|2|1|2102|1000|1000|40"}));
  EXPECT_EQ(dm_->DocFiscal()->RecordCount(), 1);
  EXPECT_EQ(dm_->Imposto()->RecordCount(), 1);
  EXPECT_EQ(RowsAsText(Table("cdsCFOP")), (TRows{"2102|1|Compra para comercialização|Compra"}));

  SetTaxSelection({1, "ICMS"});
  dm_->Processar();
  TRows icms = Sorted(kAllTotals);
  std::replace(icms.begin(), icms.end(), std::string("A|2|1|2102|2000|2000|160"),
               std::string("A|2|1|2102|1000|1000|120"));
  EXPECT_EQ(RowsAsText(Table("cdsTotal")), Sorted(icms));

  SetTaxSelection({});
  dm_->Processar();
  EXPECT_EQ(RowsAsText(Table("cdsTotal")), Sorted(kAllTotals));
}

TEST_P(ProviderTest, TotalsByStateAndRate) {
  dm_->Param("pTipoTotal").SetAsString("9");
  dm_->Processar();
  EXPECT_EQ(FieldNames(Table("cdsTotal")),
            (TRows{"ORIGEM", "CODIGOOPERACAOFIS", "CODIGOESTAB", "CODIGOCFOP", "SIGLAESTADOORIGEM",
                   "ALIQIMPOSTO", "VALORCONTABIL", "BASEIMPOSTO", "VALORIMPOSTO"}));
  EXPECT_EQ(RowsAsText(Table("cdsTotal")),
            Sorted({"A|2|1|2102|MG|12|1000|1000|120", "A|2|1|2102|MG|4|1000|1000|40",
                    "A|2|2|2102|SP|12|500|500|60", "B|1|1|5102001|SP|18|200|200|36",
                    "B|1|1|5102002|SP|18|300|300|54", "B|1|1|6102|MG|12|1000|1000|120",
                    "B|1|1|6102|MG|7|1000|500|35", "B|1|3|5405|EX|0|100|0|0"}));
}

TEST_P(ProviderTest, RefillsTheSameObjectsPerCompany) {
  dm_->Processar();
  TnClientDataSetMem* total = &Table("cdsTotal");
  TField* origem = &total->FieldByName("ORIGEM");
  TDataSet* imposto = dm_->Imposto();
  TField* chave = &imposto->FieldByName("CHAVELCTOFIS");
  // A caller's order and range stay from the previous company; the refill still sees all rows.
  CDSM(imposto).SetIndexFieldNames("ORIGEM;CODIGOCFOP;CodigoOperacaoFis;NUMERONF");
  CDSM(imposto).SetRange({Variant("B")}, {Variant("B")});

  dm_->Param("pCodigoEmpresa").SetAsString("2");
  dm_->Processar();
  EXPECT_EQ(&Table("cdsTotal"), total);
  EXPECT_EQ(&total->FieldByName("ORIGEM"), origem);
  EXPECT_EQ(dm_->Imposto(), imposto);
  EXPECT_EQ(&imposto->FieldByName("CHAVELCTOFIS"), chave);
  EXPECT_EQ(RowsAsText(*total), (TRows{"B|1|1|5102|999|999|179,82"}));
  EXPECT_EQ(imposto->RecordCount(), 1);
  EXPECT_EQ(RowsAsText(Table("cdsOperacaoFis")), (TRows{"1|Venda"}));

  // The totals by state and rate rebuild the fields of cdsTotal and of the tax rows, which then
  // carry the other party's state too; the documents keep theirs.
  TField* data = &dm_->DocFiscal()->FieldByName("DATALCTOFIS");
  dm_->Param("pTipoTotal").SetAsString("9");
  dm_->Processar();
  EXPECT_EQ(&Table("cdsTotal"), total);
  EXPECT_EQ(total->FieldCount(), 9);
  EXPECT_EQ(dm_->Imposto(), imposto);
  EXPECT_NE(imposto->FindField("SIGLAESTADOORIGEM"), nullptr);
  EXPECT_EQ(&dm_->DocFiscal()->FieldByName("DATALCTOFIS"), data);
}

TEST_P(ProviderTest, BothTableKindsHoldTheSameRows) {
  dm_->Processar();
  const TRows mem_tax_rows = RowsAsText(*dm_->Imposto());
  const TRows mem_docs = RowsAsText(*dm_->DocFiscal());
  EXPECT_NO_THROW(CDSM(dm_->Imposto()));
  EXPECT_THROW(FDTSQLite(dm_->Imposto()), EInvalidCast);

  dm_->SetUsaFireDAC(true);
  dm_->Processar();
  EXPECT_NO_THROW(FDTSQLite(dm_->Imposto()));
  EXPECT_NO_THROW(FDTSQLite(dm_->DocFiscal()));
  EXPECT_THROW(CDSM(dm_->DocFiscal()), EInvalidCast);
  EXPECT_NO_THROW(CDSM(dm_->FindComponent("cdsTotal")));
  EXPECT_EQ(RowsAsText(*dm_->Imposto()), mem_tax_rows);
  EXPECT_EQ(RowsAsText(*dm_->DocFiscal()), mem_docs);

  FDTSQLite(dm_->DocFiscal()).SetIndexFieldNames("ORIGEM;CODIGOESTAB;CHAVELCTOFIS");
  EXPECT_TRUE(
      FDTSQLite(dm_->DocFiscal()).FindKey({Variant("B"), Variant(int32_t{1}), Variant(21.0)}));
  EXPECT_EQ(dm_->DocFiscal()->FieldByName("NUMERONF").AsInteger(), 9003);
}

TEST_P(ProviderTest, BadParametersRaiseNamingTheValue) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"pTipoTotal", "5"},
      {"pCodigoEmpresa", ""},
      {"pCodigoEmpresa", "1 or 1=1"},
      {"pCodigoEstab", "1) or 1=1 --"},
      {"pCodigoCFOP", "5102;drop table CFOP"},
  };
  for (const auto& [name, value] : cases) {
    SetUp();
    dm_->Param(name).SetValue(value);
    try {
      dm_->Processar();
      FAIL() << name << " = '" << value << "' accepted";
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(value), std::string::npos) << e.what();
    }
  }
  SetUp();
  scope_.reset();
  EXPECT_THROW(dm_->Processar(), EDatabaseError);
}

// The report's own statement for the complementary entries, as it builds and refreshes it.
TEST_P(ProviderTest, ComplementaryEntriesStatementOfTheReport) {
  const std::string entries =
      "select  cast('A' as varchar(1)) ORIGEM, C.CHAVELCTOFISENT CHAVELCTOFIS ,C.CODIGOESTAB "
      ",C.SEQ ,C.CODIGOOPERACAOFIS ,C.BASECALCULOCOMPL ,C.ALIQCOMPL ,C.VALORCOMPL ,C.CODIGOCFOP "
      ",C.ALIQIMPOSTO ,C.CODIGOOBS ,S.DESCROBS from LCTOFISENTCOMPL C join SPEDFIS0460 S on "
      "C.CODIGOEMPRESA = S.CODIGOEMPRESA and C.CODIGOOBS     = S.CODIGOOBS where C.CODIGOEMPRESA "
      "= :pCodigoEmpresa and C.DATALCTOFIS between :pDataInicial and :pDataFinal";
  std::string exits = entries;
  exits.replace(exits.find("'A'"), 3, "'B'");
  exits.replace(exits.find("CHAVELCTOFISENT"), 15, "CHAVELCTOFISSAI");
  exits.replace(exits.find("LCTOFISENTCOMPL"), 15, "LCTOFISSAICOMPL");
  const std::string filter = FilterInterval("C.CODIGOESTAB", "1", 1, true, 3);
  const std::string sql = entries + filter + "  UNION ALL  " + exits + filter;
  const TVariantArray params = {Variant(int32_t{1}), Variant(EncodeDate(2026, 1, 1)),
                                Variant(EncodeDate(2026, 1, 31))};

  auto cds = CheckedCast<TnClientDataSet>(
      ExecutarSQL(sql, params, true, true, -1, "", nullptr, true), "TnClientDataSet");
  EXPECT_EQ(FieldNames(*cds),
            (TRows{"ORIGEM", "CHAVELCTOFIS", "CODIGOESTAB", "SEQ", "CODIGOOPERACAOFIS",
                   "BASECALCULOCOMPL", "ALIQCOMPL", "VALORCOMPL", "CODIGOCFOP", "ALIQIMPOSTO",
                   "CODIGOOBS", "DESCROBS"}));
  EXPECT_EQ(cds->FieldByName("ORIGEM").DataType(), TFieldType::ftString);
  EXPECT_EQ(cds->FieldByName("CHAVELCTOFIS").DataType(), TFieldType::ftInteger);
  EXPECT_EQ(cds->FieldByName("BASECALCULOCOMPL").DataType(), TFieldType::ftFloat);
  EXPECT_EQ(RowsAsText(*cds),
            Sorted({"A|10|1|1|2|250|12|30|2102|12|1|Complemento de ICMS",
                    "B|10|1|1|1|100,5|18|18,09|5102001|18|2|Estorno de crédito"}));

  TField* seq = &cds->FieldByName("SEQ");
  cds->SetIndexFieldNames("ORIGEM;CODIGOESTAB;CHAVELCTOFIS;CODIGOOPERACAOFIS;ALIQCOMPL");
  RefreshSQL(*cds, {Variant(int32_t{2}), params[1], params[2]}, true);
  EXPECT_TRUE(cds->IsEmpty());
  RefreshSQL(*cds, params, true);
  EXPECT_EQ(&cds->FieldByName("SEQ"), seq);
  cds->SetRange({Variant("B"), Variant(int32_t{1}), Variant("10"), Variant(1.0), Variant(18.0)},
                {Variant("B"), Variant(int32_t{1}), Variant("10"), Variant(1.0), Variant(18.0)});
  ASSERT_EQ(cds->RecordCount(), 1);
  EXPECT_EQ(cds->FieldByName("DESCROBS").AsString(), "Estorno de crédito");
  // The next company starts from the whole result, not from the range the last one left.
  RefreshSQL(*cds, params, true);
  EXPECT_EQ(cds->RecordCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, ProviderTest, ::testing::ValuesIn(test_support::kAllBackends),
                         [](const auto& info) { return test_support::BackendName(info.param); });

class ProviderNullKeysTest : public ::testing::TestWithParam<test_support::TBackend> {};

// NULL codes group together, as a GROUP BY would group them, and read back as NULL.
TEST_P(ProviderNullKeysTest, NullCodesFormOneGroup) {
  const std::string path = test_support::FixtureDatabase(
      GetParam(), "provedor_nulos", [](IConnection& writer, const TSchemaLayout& layout) {
        test_support::WriteFiscalFixture(writer, layout);
        writer.ExecuteScript(R"sql(
insert into LCTOFISSAI values (1, 2, 30, '2026-01-05', 9100, 'NFE', '1', 1);
insert into LCTOFISSAIIMPOSTO values (1, 30, 5102, null, 1, 18, 10, 10, 1.8);
insert into LCTOFISSAIIMPOSTO values (1, 30, 5102, null, 1, null, 20, null, null);
insert into LCTOFISSAIIMPOSTO values (1, 30, null, null, 1, 18, 5, 5, 0.9);
)sql");
      });
  const auto connection = OpenConnection(path, true);
  const TDefaultConnectionScope scope(*connection);
  TnFisDPListarLctoFisTotal dm;
  dm.Param("pCodigoEmpresa").SetAsString("1");
  dm.Param("pCodigoEstab").SetValue("2");
  dm.Param("pSaida").SetAsInteger(1);
  dm.Processar();
  TnClientDataSetMem& total = CDSM(dm.FindComponent("cdsTotal"));
  EXPECT_EQ(RowsAsText(total), Sorted({"B||2||5|5|0,9", "B||2|5102|30|10|1,8"}));
  for (total.First(); !total.Eof(); total.Next()) {
    EXPECT_TRUE(total.FieldByName("CODIGOOPERACAOFIS").IsNull());
  }
  dm.Param("pTipoTotal").SetAsString("9");
  dm.Processar();
  // A NULL amount adds nothing: a group of NULL amounts sums to 0.
  EXPECT_EQ(RowsAsText(total),
            Sorted({"B||2||SP|18|5|5|0,9", "B||2|5102|SP||20|0|0", "B||2|5102|SP|18|10|10|1,8"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ProviderNullKeysTest,
                         ::testing::ValuesIn(test_support::kAllBackends),
                         [](const auto& info) { return test_support::BackendName(info.param); });

// SQLite keeps a text written into a numeric column as text. The totals read such an amount or
// rate as the tax rows do ("12,5" is 12.5), not as the driver would (12, up to the comma).
// A period that holds most of a company's documents on an SQLite file is read another way
// (through the documents' key, see the provider): the tax rows and documents must come in the
// order of the statement all the same, here against the statement read straight.
TEST(ProviderLongPeriodTest, ReadsTheTaxRowsInTheStatementsOrder) {
  const TTempDir dir;
  const std::string path = dir.File("longo.sqlite");
  demo::GerarBancoDemo(path, {.Rows = 70000, .Seed = 3, .Companies = 1});
  const auto connection = OpenConnection(path, true);
  const TDefaultConnectionScope scope(*connection);
  TnFisDPListarLctoFisTotal dm;
  dm.Param("pDataInicial").SetAsDate(EncodeDate(2000, 1, 1));
  dm.Param("pDataFinal").SetAsDate(EncodeDate(2099, 12, 31));
  dm.Param("pCodigoEmpresa").SetAsString("1");
  dm.Processar();
  dm.Imposto()->SetIndexFieldNames("");

  TRows expected;
  for (const char* m : {"ENT", "SAI"}) {
    const std::string origem = m == std::string("ENT") ? "A" : "B";
    const auto statement = PrepareNamed(
        *connection,
        "select D.CODIGOESTAB, D.CHAVELCTOFIS" + std::string(m) +
            ", I.CODIGOCFOP, I.TIPOIMPOSTO, I.VALORCONTABIL, I.BASEIMPOSTO from LCTOFIS" + m +
            " D join LCTOFIS" + m + "IMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA and " +
            "I.CHAVELCTOFIS" + m + " = D.CHAVELCTOFIS" + m +
            " where D.CODIGOEMPRESA = 1 order by D.CHAVELCTOFIS" + m +
            ", I.CODIGOCFOP, I.CODIGOOPERACAOFIS, I.TIPOIMPOSTO, I.ALIQIMPOSTO, "
            "I.VALORCONTABIL, I.BASEIMPOSTO, I.VALORIMPOSTO",
        {});
    while (statement->Step()) {
      std::string row = origem + "|";
      for (int c = 0; c < statement->ColumnCount(); ++c) {
        row += FloatToStr(statement->ColumnDouble(c)) + "|";
      }
      expected.push_back(row);
    }
  }
  ASSERT_GT(expected.size(), 40000u);

  TRows read;
  TDataSet& imposto = *dm.Imposto();
  for (imposto.First(); !imposto.Eof(); imposto.Next()) {
    std::string row = imposto.FieldByName("ORIGEM").AsString() + "|";
    for (const char* column : {"CODIGOESTAB", "CHAVELCTOFIS", "CODIGOCFOP", "TIPOIMPOSTO",
                               "VALORCONTABIL", "BASEIMPOSTO"}) {
      row += FloatToStr(imposto.FieldByName(column).AsFloat()) + "|";
    }
    read.push_back(row);
  }
  EXPECT_EQ(read, expected);
}

TEST(ProviderTextNumbersTest, TextAmountsAndRatesTotalAsTheTaxRowsReadThem) {
  const std::string path =
      test_support::FixtureDatabase(test_support::TBackend::SQLite, "provedor_textos",
                                    [](IConnection& writer, const TSchemaLayout& layout) {
                                      test_support::WriteFiscalFixture(writer, layout);
                                      writer.ExecuteScript(R"sql(
insert into LCTOFISSAI values (1, 2, 30, '2026-01-05', 9100, 'NFE', '1', 1);
insert into LCTOFISSAIIMPOSTO values (1, 30, 5102, 1, 1, '18,5', '12,5', '10', '2,25');
insert into LCTOFISSAIIMPOSTO values (1, 30, 5102, 1, 1, 18.5, 1, ' ', 0.5);
)sql");
                                    });
  const auto connection = OpenConnection(path, true);
  const TDefaultConnectionScope scope(*connection);
  TnFisDPListarLctoFisTotal dm;
  dm.Param("pCodigoEmpresa").SetAsString("1");
  dm.Param("pCodigoEstab").SetValue("2");
  dm.Param("pSaida").SetAsInteger(1);
  for (const auto& [tipo, totals] : std::vector<std::pair<std::string, TRows>>{
           {"4", {"B|1|2|5102|13,5|10|2,75"}}, {"9", {"B|1|2|5102|SP|18,5|13,5|10|2,75"}}}) {
    dm.Param("pTipoTotal").SetAsString(tipo);
    dm.Processar();
    EXPECT_EQ(RowsAsText(dm.Total()), totals) << "pTipoTotal " << tipo;
  }
}

// The run's connection with no reader beside it (as on ODBC): the provider reads the movements in
// turn on it.
class TInTurn final : public IConnection {
 public:
  explicit TInTurn(IConnection& inner) : inner_(inner) {}
  std::string_view Dialect() const override { return inner_.Dialect(); }
  const std::string& Target() const override { return inner_.Target(); }
  bool ReadOnly() const override { return inner_.ReadOnly(); }
  std::string Placeholder(int position) const override { return inner_.Placeholder(position); }
  std::unique_ptr<IStatement> Prepare(std::string_view sql) override { return inner_.Prepare(sql); }
  void ExecuteScript(std::string_view script) override { inner_.ExecuteScript(script); }
  bool TableExists(std::string_view table) override { return inner_.TableExists(table); }
  void BeginTransaction() override { inner_.BeginTransaction(); }
  void Commit() override { inner_.Commit(); }
  void Rollback() override { inner_.Rollback(); }

 private:
  IConnection& inner_;
};

// Every row of the table in the order it holds them, values as text.
TRows StoredRows(TDataSet& dataset) {
  dataset.SetIndexFieldNames("");
  TRows rows;
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    std::string row;
    for (int i = 0; i < dataset.FieldCount(); ++i) row += dataset.Fields(i).AsString() + "|";
    rows.push_back(row);
  }
  return rows;
}

// The tables of one compute on the connection, in the order they hold their rows, or the error.
std::string ComputeOn(IConnection& connection, TnFisDPListarLctoFisTotal& dm) {
  const TDefaultConnectionScope scope(connection);
  try {
    dm.Processar();
  } catch (const std::exception& error) {
    return std::string("error: ") + error.what();
  }
  std::string tables;
  for (TDataSet* table : {dm.Imposto(), dm.DocFiscal(), static_cast<TDataSet*>(&dm.Total()),
                          static_cast<TDataSet*>(&dm.CFOP())}) {
    for (const std::string& row : StoredRows(*table)) tables += row + "\n";
    tables += "--\n";
  }
  return tables;
}

struct TBesideCase {
  const char* Name;
  const char* Estab;
  const char* TipoTotal;
  int Saida;
  int Month = 1;  // of 2026
};

// On a read-only file the exits are read beside the entries, on a connection of their own: the
// tables hold the same rows in the same order as when read in turn, also where a movement has
// no rows or only one is read.
TEST(ProviderBesideTest, TheExitsReadBesideTheEntriesFillTheTablesAsReadInTurn) {
  const std::string path = test_support::FixtureDatabase(test_support::TBackend::SQLite, "provedor",
                                                         test_support::WriteFiscalFixture);
  const auto connection = OpenConnection(path, true);
  ASSERT_NE(connection->OpenSnapshotReader(), nullptr);
  TInTurn in_turn(*connection);
  const std::vector<TBesideCase> cases = {
      {"both movements", "", "4", 0},
      {"by state and rate", "", "9", 0},
      {"exits without rows", "2", "4", 0},
      {"entries without rows", "3", "4", 0},
      {"neither has rows", "9", "4", 0},
      {"the exits alone", "", "4", 1},
      {"a month without documents", "", "4", 0, 3},
  };
  for (const TBesideCase& c : cases) {
    TnFisDPListarLctoFisTotal dm;
    dm.Param("pDataInicial").SetAsDate(EncodeDate(2026, c.Month, 1));
    dm.Param("pDataFinal").SetAsDate(EncodeDate(2026, c.Month, 31));
    dm.Param("pCodigoEmpresa").SetAsString("1");
    dm.Param("pCodigoEstab").SetValue(c.Estab);
    dm.Param("pTipoTotal").SetAsString(c.TipoTotal);
    dm.Param("pSaida").SetAsInteger(c.Saida);
    const std::string beside = ComputeOn(*connection, dm);
    EXPECT_EQ(beside, ComputeOn(in_turn, dm)) << c.Name;
    EXPECT_EQ(beside.find("error"), std::string::npos) << c.Name << ": " << beside;
  }
}

// A failure of either movement's rows is the one reading in turn raises: the entries' when both
// fail, the exits' only once the entries have been read well.
TEST(ProviderBesideTest, AFailureOfEitherMovementIsTheOneReadingInTurnRaises) {
  struct TFailureCase {
    const char* Name;
    const char* Rows;
    const char* Named;
  };
  const std::vector<TFailureCase> cases = {
      {"exits", "insert into LCTOFISSAIIMPOSTO values (1, 10, 5102, 1, 1, 18, 'xsai', 1, 1);",
       "xsai"},
      {"entries", "insert into LCTOFISENTIMPOSTO values (1, 10, 2102, 2, 1, 12, 'xent', 1, 1);",
       "xent"},
      {"both",
       "insert into LCTOFISENTIMPOSTO values (1, 10, 2102, 2, 1, 12, 'xent', 1, 1);\n"
       "insert into LCTOFISSAIIMPOSTO values (1, 10, 5102, 1, 1, 18, 'xsai', 1, 1);",
       "xent"},
  };
  for (const TFailureCase& c : cases) {
    const std::string path = test_support::FixtureDatabase(
        test_support::TBackend::SQLite, std::string("provedor_falha_") + c.Name,
        [&c](IConnection& writer, const TSchemaLayout& layout) {
          test_support::WriteFiscalFixture(writer, layout);
          writer.ExecuteScript(c.Rows);
        });
    const auto connection = OpenConnection(path, true);
    TInTurn in_turn(*connection);
    TnFisDPListarLctoFisTotal dm;
    dm.Param("pDataInicial").SetAsDate(EncodeDate(2026, 1, 1));
    dm.Param("pDataFinal").SetAsDate(EncodeDate(2026, 1, 31));
    dm.Param("pCodigoEmpresa").SetAsString("1");
    const std::string beside = ComputeOn(*connection, dm);
    EXPECT_THAT(beside, ::testing::StartsWith("error: ")) << c.Name;
    EXPECT_THAT(beside, ::testing::HasSubstr(c.Named)) << c.Name;
    EXPECT_EQ(beside, ComputeOn(in_turn, dm)) << c.Name;
  }
}

// In a WAL file a writer commits beside the run's snapshot: a reader opened after that would
// read another moment, so the movements are read in turn on the run's connection, which still
// reads its own. A connection opened after the commit reads beside again.
TEST(ProviderBesideTest, ACommitAfterTheRunsSnapshotInAWalFileReadsTheRunsMomentInTurn) {
  const TTempDir dir;
  const std::string path = dir.File("livro.sqlite");
  std::filesystem::copy_file(
      test_support::FixtureDatabase(test_support::TBackend::SQLite, "provedor",
                                    test_support::WriteFiscalFixture),
      path);
  const auto writer = OpenConnection(path, false);
  writer->ExecuteScript("PRAGMA journal_mode = wal");
  EXPECT_EQ(writer->OpenSnapshotReader(), nullptr);
  const auto run = OpenConnection(path, true);
  ASSERT_NE(run->OpenSnapshotReader(), nullptr);
  TnFisDPListarLctoFisTotal dm;
  dm.Param("pDataInicial").SetAsDate(EncodeDate(2026, 1, 1));
  dm.Param("pDataFinal").SetAsDate(EncodeDate(2026, 1, 31));
  dm.Param("pCodigoEmpresa").SetAsString("1");
  const std::string before = ComputeOn(*run, dm);

  writer->ExecuteScript(
      "insert into LCTOFISSAIIMPOSTO values (1, 10, 5102001, 1, 1, 18, 7, 7, 1.26);");
  EXPECT_EQ(run->OpenSnapshotReader(), nullptr);
  EXPECT_EQ(ComputeOn(*run, dm), before);

  const auto after = OpenConnection(path, true);
  ASSERT_NE(after->OpenSnapshotReader(), nullptr);
  const std::string later = ComputeOn(*after, dm);
  EXPECT_NE(later, before);
  TInTurn in_turn(*after);
  EXPECT_EQ(ComputeOn(in_turn, dm), later);
}

}  // namespace
}  // namespace nrw
