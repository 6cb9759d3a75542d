// Bulk loading and the compact columns, CopyDataCDS, the index guard and the kind casts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/record_loader.h"
#include "nrw/data/client_dataset.h"
#include "nrw/data/client_dataset_mem.h"
#include "nrw/data/copy_data.h"
#include "nrw/data/dataset_guards.h"
#include "nrw/data/fd_mem_table.h"
#include "nrw/rtl/exceptions.h"
#include "table_fixtures.h"

namespace nrw {
namespace {

using test_support::AppendRows;
using test_support::ColumnTexts;
using test_support::DefineAndCreate;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(RecordLoader, AppendsByPositionAndSortsOnceAtFinish) {
  TnClientDataSet table("cdsComplementar");
  DefineAndCreate(table, {{"CHAVE", TFieldType::ftInteger},
                          {"VALOR", TFieldType::ftFloat},
                          {"DATA", TFieldType::ftDate}});
  table.SetIndexFieldNames("CHAVE");
  TRecordLoader loader(table);
  for (const int key : {30, 10, 20}) {
    loader.SetString(0, std::to_string(key));
    loader.SetInteger(1, key * 2);
    loader.Post();  // DATA stays null
  }
  loader.SetFloat(0, 5.0);
  loader.SetDateTime(2, EncodeDate(2024, 1, 31));
  loader.Post();
  loader.Finish();
  loader.Finish();
  EXPECT_THAT(ColumnTexts(table, "CHAVE"), ElementsAre("5", "10", "20", "30"));
  table.First();
  EXPECT_EQ(table.FieldByName("DATA").AsString(), "31/01/2024");
  table.Next();
  EXPECT_EQ(table.FieldByName("VALOR").AsString(), "20");
  EXPECT_TRUE(table.FieldByName("DATA").IsNull());
}

// Columns keep their cells compact while the values allow (whole numbers in 32 bits, reals that
// are exactly floats, texts of a small dictionary) and widen at the first value that does not
// fit; every value, null and NaN among them, reads back as it was written, before and after.
struct CompactColumnCase {
  const char* Name;
  TFieldType Type;
  std::vector<Variant> Values;  // the last one widens the column
};

void PrintTo(const CompactColumnCase& c, std::ostream* out) {
  *out << c.Name;
}

class CompactColumnTest : public ::testing::TestWithParam<CompactColumnCase> {};

std::vector<Variant> ManyTexts(int count) {
  std::vector<Variant> texts{Variant(), Variant("")};
  for (int i = 0; i < count; ++i) texts.emplace_back("t" + std::to_string(i % 300));
  return texts;
}

void ExpectReadsBack(TDataSet& table, const CompactColumnCase& c, const std::string& how) {
  ASSERT_EQ(table.RecordCount(), static_cast<int>(c.Values.size())) << how;
  table.First();
  for (const Variant& value : c.Values) {
    const TField& field = table.Fields(0);
    ASSERT_EQ(field.IsNull(), value.IsNull()) << c.Name << ", " << how << ", row " << table.RecNo();
    if (value.IsNull()) {
    } else if (c.Type == TFieldType::ftString) {
      EXPECT_EQ(field.AsString(), value.AsString()) << how;
    } else if (c.Type == TFieldType::ftFloat || c.Type == TFieldType::ftDateTime) {
      const double expected = value.AsDouble();
      const double read = field.AsFloat();
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(read)) << how;
      } else {
        EXPECT_EQ(std::bit_cast<uint64_t>(read), std::bit_cast<uint64_t>(expected))
            << c.Name << ", " << how << ", row " << table.RecNo() << ": " << read << " for "
            << expected;
      }
    } else {
      EXPECT_EQ(field.AsLargeInt(), value.AsInt64()) << how;
    }
    table.Next();
  }
}

TEST_P(CompactColumnTest, EveryValueReadsBackAsWritten) {
  const CompactColumnCase& c = GetParam();
  for (const bool loaded : {true, false}) {
    TnClientDataSetMem table("cdsCompacto");
    DefineAndCreate(table, {{"V", c.Type}});
    if (loaded) {
      TRecordLoader loader(table);
      for (const Variant& value : c.Values) {
        loader.SetValue(0, value);
        loader.Post();
      }
    } else {
      for (const Variant& value : c.Values) AppendRows(table, {{value}});
    }
    ExpectReadsBack(table, c, loaded ? "loaded" : "posted");
  }
}

// The rows of one loader moved after those of another read as if loaded in one: at every split,
// so that either part may be compact while the other has widened, and hold the nulls or not.
TEST_P(CompactColumnTest, RowsMovedFromAnotherLoaderReadBackAsWritten) {
  const CompactColumnCase& c = GetParam();
  const size_t step = c.Values.size() > 50 ? 37 : 1;
  for (size_t split = 0; split <= c.Values.size(); split += step) {
    TnClientDataSetMem table("cdsCompacto");
    TnClientDataSetMem other("cdsOutro");
    DefineAndCreate(table, {{"V", c.Type}});
    DefineAndCreate(other, {{"v", c.Type}});
    table.SetIndexFieldNames("V");
    {
      TRecordLoader loader(table);
      TRecordLoader rest(other);
      for (size_t i = 0; i < c.Values.size(); ++i) {
        TRecordLoader& to = i < split ? loader : rest;
        to.SetValue(0, c.Values[i]);
        to.Post();
      }
      rest.SetValue(0, c.Values.front());  // a row being built is no row
      loader.Append(rest);
    }
    EXPECT_TRUE(other.IsEmpty());
    table.SetIndexFieldNames("");
    ExpectReadsBack(table, c, "split at " + std::to_string(split));
  }
}

TEST(RecordLoader, MovesRowsOnlyBetweenTablesOfTheSameFields) {
  TnClientDataSetMem table("cdsA");
  DefineAndCreate(table, {{"A", TFieldType::ftInteger}, {"B", TFieldType::ftString}});
  for (const std::vector<test_support::TColumn>& columns :
       std::vector<std::vector<test_support::TColumn>>{
           {{"A", TFieldType::ftInteger}},
           {{"A", TFieldType::ftInteger}, {"C", TFieldType::ftString}},
           {{"A", TFieldType::ftFloat}, {"B", TFieldType::ftString}}}) {
    TnClientDataSetMem other("cdsB");
    DefineAndCreate(other, columns);
    TRecordLoader loader(table);
    TRecordLoader rest(other);
    rest.SetInteger(0, 1);
    rest.Post();
    EXPECT_THROW(loader.Append(rest), EDatabaseError) << columns.back().Name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CompactColumnTest,
    ::testing::Values(
        CompactColumnCase{"whole numbers",
                          TFieldType::ftLargeint,
                          {Variant(int64_t{7}), Variant(), Variant(int64_t{-2147483648LL}),
                           Variant(int64_t{1} << 40)}},
        CompactColumnCase{
            "reals",
            TFieldType::ftFloat,
            {Variant(18.0), Variant(), Variant(-0.0), Variant(4.5), Variant(std::nan("")),
             Variant(1e30), Variant(std::numeric_limits<double>::infinity()), Variant(0.1)}},
        CompactColumnCase{"dates and times",
                          TFieldType::ftDateTime,
                          {Variant(46023.0), Variant(), Variant(46023.4)}},
        CompactColumnCase{"texts", TFieldType::ftString, ManyTexts(600)}));

TEST(RecordLoader, BadValuesAndColumnsRaiseNamingThem) {
  TnClientDataSet table("cdsSql");
  DefineAndCreate(table, {{"N", TFieldType::ftSmallint}});
  TRecordLoader loader(table);
  EXPECT_THAT([&] { loader.SetInteger(0, 40000); },
              ::testing::ThrowsMessage<EConvertError>(
                  ::testing::AllOf(HasSubstr("'40000'"), HasSubstr("'N'"), HasSubstr("'cdsSql'"))));
  EXPECT_THROW(loader.SetInteger(1, 1), EDatabaseError);
  EXPECT_THROW(loader.SetNull(-1), EDatabaseError);
  EXPECT_THROW(TRecordLoader{*std::make_unique<TnClientDataSet>("x")}, EDatabaseError);
}

TEST(RecordLoader, DestructorFinishesWithoutThrowing) {
  TnClientDataSetMem table("t");
  DefineAndCreate(table, {{"A", TFieldType::ftInteger}});
  table.SetIndexFieldNames("A");
  {
    TRecordLoader loader(table);
    loader.SetInteger(0, 2);
    loader.Post();
    loader.SetInteger(0, 1);
    loader.Post();
  }
  EXPECT_THAT(ColumnTexts(table, "A"), ElementsAre("1", "2"));
  {
    TRecordLoader loader(table);
    loader.SetInteger(0, 3);
    loader.Post();
    table.Close();  // Finish would fail now; the destructor swallows it
  }
  EXPECT_FALSE(table.Active());
}

class CopyDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefineAndCreate(source_, {{"CodigoCFOP", TFieldType::ftInteger},
                              {"ORIGEM", TFieldType::ftString},
                              {"VALORCONTABIL", TFieldType::ftFloat}});
    AppendRows(source_, {{5102, "B", 300.0}, {1102, "A", 10.0}, {6102, "B", 5.5}});
    source_.SetIndexFieldNames("CodigoCFOP");
  }
  TnClientDataSetMem source_{"dobra"};
};

TEST_F(CopyDataTest, AppendsEveryRowByColumnNameWithCopiedDefinitions) {
  TnClientDataSetMem destination("cdsTotal");
  destination.FieldDefs().Assign(source_.FieldDefs());
  destination.FieldDefs().Add("Count", TFieldType::ftSmallint);
  destination.CreateDataSet();
  destination.SetIndexFieldNames("ORIGEM;CODIGOCFOP");
  AppendRows(destination, {{1, "Z", 1.0, 4}});

  source_.First();
  source_.Next();  // 5102
  CopyDataCDS(source_, destination);

  EXPECT_EQ(source_.FieldByName("CODIGOCFOP").AsInteger(), 5102) << "source cursor kept";
  EXPECT_EQ(destination.RecordCount(), 4);
  EXPECT_THAT(ColumnTexts(destination, "CODIGOCFOP"), ElementsAre("1102", "5102", "6102", "1"));
  EXPECT_THAT(ColumnTexts(destination, "VALORCONTABIL"), ElementsAre("10", "300", "5,5", "1"));
  EXPECT_THAT(ColumnTexts(destination, "Count"), ElementsAre("", "", "", "4"));
}

TEST_F(CopyDataTest, CopiesOnlyTheSourceRangeAndConvertsKinds) {
  TnClientDataSetMem destination("cdsNatureza");
  DefineAndCreate(destination,
                  {{"CODIGOCFOP", TFieldType::ftString}, {"Outro", TFieldType::ftInteger}});
  source_.SetRange({5000}, {7000});
  CopyDataCDS(source_, destination);
  EXPECT_THAT(ColumnTexts(destination, "CODIGOCFOP"), ElementsAre("5102", "6102"));
  EXPECT_EQ(source_.RecordCount(), 2) << "the source keeps its range";
}

TEST_F(CopyDataTest, ValueThatDoesNotFitRaisesAndKeepsTheRowsBefore) {
  TnClientDataSetMem destination("cdsPequeno");
  DefineAndCreate(destination, {{"CODIGOCFOP", TFieldType::ftSmallint}});
  AppendRows(source_, {{40000, "C", 0.0}});
  EXPECT_THAT([&] { CopyDataCDS(source_, destination); },
              ::testing::ThrowsMessage<EConvertError>(HasSubstr("'40000'")));
  EXPECT_EQ(destination.RecordCount(), 3);
}

TEST_F(CopyDataTest, ClosedTablesRaise) {
  TnClientDataSetMem closed("cdsFechado");
  EXPECT_THROW(CopyDataCDS(source_, closed), EDatabaseError);
  EXPECT_THROW(CopyDataCDS(closed, source_), EDatabaseError);
  EXPECT_EQ(source_.RecordCount(), 3);
}

TEST_F(CopyDataTest, IndexGuardRestoresTheNamesWhenAnErrorPasses) {
  EXPECT_THROW(
      {
        const TIndexFieldNamesGuard guard(source_, "ORIGEM;VALORCONTABIL");
        EXPECT_EQ(guard.Saved(), "CodigoCFOP");
        EXPECT_EQ(source_.IndexFieldNames(), "ORIGEM;VALORCONTABIL");
        throw std::runtime_error("falha no meio");
      },
      std::runtime_error);
  EXPECT_EQ(source_.IndexFieldNames(), "CodigoCFOP");
  EXPECT_THAT(ColumnTexts(source_, "CODIGOCFOP"), ElementsAre("1102", "5102", "6102"));
  EXPECT_THROW(TIndexFieldNamesGuard(source_, "NADA"), EDatabaseError);
  EXPECT_EQ(source_.IndexFieldNames(), "CodigoCFOP");
}

TEST(KindCasts, WrongKindOrNullRaisesInvalidCast) {
  TnClientDataSetMem memory("cdsTotal");
  TnFDMemTable firedac("cdsImposto");
  TnClientDataSet sql("cdsComplementar");
  EXPECT_EQ(&CDSM(&memory), &memory);
  EXPECT_EQ(&FDTSQLite(&firedac), &firedac);
  EXPECT_THAT([&] { CDSM(&firedac); },
              ::testing::ThrowsMessage<EInvalidCast>(HasSubstr("TnFDMemTable")));
  EXPECT_THROW(FDTSQLite(&memory), EInvalidCast);
  EXPECT_THROW(CDSM(&sql), EInvalidCast);
  EXPECT_THROW(FDTSQLite(&sql), EInvalidCast);
  EXPECT_THROW(CDSM(nullptr), EInvalidCast);
  EXPECT_THROW(FDTSQLite(nullptr), EInvalidCast);
}

}  // namespace
}  // namespace nrw
