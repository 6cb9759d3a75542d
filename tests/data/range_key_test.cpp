// Ranges and key searches on the leading index fields, for the three table kinds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "nrw/data/client_dataset.h"
#include "nrw/data/client_dataset_mem.h"
#include "nrw/data/fd_mem_table.h"
#include "nrw/rtl/exceptions.h"
#include "table_fixtures.h"

namespace nrw {
namespace {

using test_support::AppendRows;
using test_support::ColumnTexts;
using test_support::DefineAndCreate;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The documents of the provider: ORIGEM;CODIGOESTAB;CHAVELCTOFIS with a Float key.
void FillDocuments(TDataSet& table) {
  DefineAndCreate(table, {{"ID", TFieldType::ftString},
                          {"ORIGEM", TFieldType::ftString},
                          {"CODIGOESTAB", TFieldType::ftInteger},
                          {"CHAVELCTOFIS", TFieldType::ftFloat}});
  AppendRows(table, {{"d1", "A", 1, 10.0},
                     {"d2", "A", 1, 20.0},
                     {"d3", "A", 2, 10.0},
                     {"d4", "B", 1, 5102.0},
                     {"d5", "B", 1, 7.0},
                     {"d6", "A", 2, 30.0},
                     {"d7", "B", 3, 1.0},
                     {"d8", "A", 1, 20.0}});
  table.SetIndexFieldNames("ORIGEM;CODIGOESTAB;CHAVELCTOFIS");
  // Order: d1 d2 d8 d3 d6 | d5 d4 | d7
}

class MemRangeTest : public ::testing::Test {
 protected:
  void SetUp() override { FillDocuments(table_); }
  TnClientDataSetMem table_{"cdsDocFiscal"};
};

struct RangeCase {
  TVariantArray Start;
  TVariantArray End;
  std::vector<std::string> Ids;
};

class MemRangeCaseTest : public MemRangeTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(MemRangeCaseTest, SelectsTheRowsBetweenInclusiveEnds) {
  table_.SetRange(GetParam().Start, GetParam().End);
  EXPECT_EQ(table_.RecordCount(), static_cast<int>(GetParam().Ids.size()));
  EXPECT_THAT(ColumnTexts(table_, "ID"), ElementsAreArray(GetParam().Ids));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MemRangeCaseTest,
    ::testing::Values(
        // Full keys, equal ends: exactly the rows with that key.
        RangeCase{{"A", 1, 20.0}, {"A", 1, 20.0}, {"d2", "d8"}},
        // Partial keys limit by the leading fields only.
        RangeCase{{"A"}, {"A"}, {"d1", "d2", "d8", "d3", "d6"}},
        RangeCase{{"A", 2}, {"A", 2}, {"d3", "d6"}},
        RangeCase{{"A", 1, 15.0}, {"B", 1}, {"d2", "d8", "d3", "d6", "d5", "d4"}},
        // Keys of other kinds convert to the column's kind first.
        RangeCase{{"B", "1"}, {"B", 1.0}, {"d5", "d4"}},
        RangeCase{{"B", 1, 5102}, {"B", 1, 5102}, {"d4"}},
        // Empty ranges: no such key, and start after end.
        RangeCase{{"A", 1, 15.0}, {"A", 1, 16.0}, {}}, RangeCase{{"C"}, {"C"}, {}},
        RangeCase{{"B"}, {"A"}, {}},
        // An empty list leaves that end open.
        RangeCase{{}, {"A", 1}, {"d1", "d2", "d8"}}, RangeCase{{"B", 3}, {}, {"d7"}}));

TEST_F(MemRangeTest, CursorStandsOnTheFirstRowAndCountsWithinTheRange) {
  table_.SetRange({"A", 2}, {"B", 1});
  EXPECT_EQ(table_.FieldByName("ID").AsString(), "d3");
  EXPECT_TRUE(table_.Bof());
  EXPECT_EQ(table_.RecNo(), 1);
  table_.Next();
  table_.Next();
  EXPECT_EQ(table_.FieldByName("ID").AsString(), "d5");
  EXPECT_EQ(table_.RecNo(), 3);
  table_.Last();
  EXPECT_EQ(table_.RecNo(), 4);
  EXPECT_EQ(table_.FieldByName("ID").AsString(), "d4");
  table_.Next();
  EXPECT_TRUE(table_.Eof());
  EXPECT_EQ(table_.FieldByName("ID").AsString(), "d4") << "the last row of the range stays";
}

TEST_F(MemRangeTest, EmptyRangeIsAtItsEnd) {
  table_.SetRange({"A", 9}, {"A", 9});
  EXPECT_TRUE(table_.Eof());
  EXPECT_TRUE(table_.IsEmpty());
  EXPECT_EQ(table_.RecordCount(), 0);
  EXPECT_EQ(table_.RecNo(), 0);
  EXPECT_EQ(table_.FieldByName("ID").AsString(), "");
  table_.Next();
  EXPECT_TRUE(table_.Eof());
  EXPECT_THROW(table_.Edit(), EDatabaseError);
  EXPECT_THROW(table_.Delete(), EDatabaseError);
}

TEST_F(MemRangeTest, CancelRangeShowsEveryRowAndKeepsTheCurrentOne) {
  table_.SetRange({"A", 2}, {"A", 2});
  table_.Next();  // d6
  table_.CancelRange();
  EXPECT_EQ(table_.RecordCount(), 8);
  EXPECT_EQ(table_.FieldByName("ID").AsString(), "d6");
  EXPECT_EQ(table_.RecNo(), 5);
}

TEST_F(MemRangeTest, NewIndexCancelsTheRange) {
  table_.SetRange({"B"}, {"B"});
  table_.SetIndexFieldNames("ID");
  EXPECT_EQ(table_.RecordCount(), 8);
}

TEST_F(MemRangeTest, RangeErrors) {
  EXPECT_THAT(
      [&] {
        table_.SetRange({"A", 1, 10.0, 4}, {"A"});
      },
      ::testing::ThrowsMessage<EDatabaseError>(HasSubstr("'cdsDocFiscal'")));
  EXPECT_THAT(
      [&] {
        table_.SetRange({"A", "um"}, {"A"});
      },
      ::testing::ThrowsMessage<EConvertError>(HasSubstr("'um'")));
  table_.SetIndexFieldNames("");
  EXPECT_THROW(table_.SetRange({"A"}, {"A"}), EDatabaseError);
  EXPECT_THROW(table_.FindKey({"A"}), EDatabaseError);
  EXPECT_THROW(table_.EditKey(), EDatabaseError);
}

struct FindCase {
  TVariantArray Key;
  const char* Id;  // nullptr: not found
};

class MemFindKeyTest : public MemRangeTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(MemFindKeyTest, FindsTheFirstRowWithTheKey) {
  table_.Last();
  const bool found = table_.FindKey(GetParam().Key);
  if (GetParam().Id == nullptr) {
    EXPECT_FALSE(found);
    EXPECT_EQ(table_.FieldByName("ID").AsString(), "d7") << "cursor unchanged";
  } else {
    EXPECT_TRUE(found);
    EXPECT_EQ(table_.FieldByName("ID").AsString(), GetParam().Id);
    EXPECT_FALSE(table_.Eof());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MemFindKeyTest,
    ::testing::Values(FindCase{{"A", 1, 20.0}, "d2"}, FindCase{{"A", 2}, "d3"},
                      FindCase{{"B"}, "d5"},
                      FindCase{{"B", "0001", 5102}, "d4"},  // text and Integer keys convert
                      FindCase{{"B", 1.0, "5102"}, "d4"}, FindCase{{"A", 1, 15.0}, nullptr},
                      FindCase{{"a"}, nullptr},  // texts compare by bytes
                      FindCase{{"C"}, nullptr}));

TEST_F(MemRangeTest, FindKeySearchesOnlyInsideTheRange) {
  table_.SetRange({"A", 2}, {"A", 2});
  EXPECT_FALSE(table_.FindKey({"A", 1, 10.0}));
  EXPECT_EQ(table_.FieldByName("ID").AsString(), "d3");
  EXPECT_TRUE(table_.FindKey({"A", 2, 30.0}));
  EXPECT_EQ(table_.RecNo(), 2);
}

TEST(FindKeyAcrossKinds, TextFindsIntegerAndIntegerFindsFloat) {
  TnClientDataSetMem table("cdsNatureza");
  DefineAndCreate(table, {{"CODIGOCFOP", TFieldType::ftInteger},
                          {"ALIQ", TFieldType::ftFloat},
                          {"DESCR", TFieldType::ftString}});
  AppendRows(table, {{5102, 12.0, "Venda"}, {7, 5102.0, "Sete"}, {1102, 18.0, "Compra"}});
  table.SetIndexFieldNames("CODIGOCFOP");
  ASSERT_TRUE(table.FindKey({"0007"}));
  EXPECT_EQ(table.FieldByName("DESCR").AsString(), "Sete");
  EXPECT_TRUE(table.FindKey({12.0 * 425.0 + 2.0}));  // the Double 5102.0
  EXPECT_EQ(table.FieldByName("DESCR").AsString(), "Venda");
  EXPECT_THROW(table.FindKey({12.5}), EConvertError) << "12.5 is no Integer";
  EXPECT_THROW(table.FindKey({"51O2"}), EConvertError);

  table.SetIndexFieldNames("ALIQ");
  ASSERT_TRUE(table.FindKey({5102}));
  EXPECT_EQ(table.FieldByName("DESCR").AsString(), "Sete");
  EXPECT_TRUE(table.FindKey({"18"}));
  EXPECT_EQ(table.FieldByName("DESCR").AsString(), "Compra");
}

TEST_F(MemRangeTest, FindKeyErrors) {
  EXPECT_THROW(table_.FindKey({"A", 1, 10.0, "x"}), EDatabaseError);
  EXPECT_THROW(table_.FindKey({}), EDatabaseError);
}

TEST_F(MemRangeTest, EditKeyThenGotoKeyUsesTheKeyBuffer) {
  table_.First();
  table_.EditKey();
  EXPECT_EQ(table_.State(), TDataSetState::dsSetKey);
  table_.FieldByName("ORIGEM").SetAsString("B");
  table_.FieldByName("CODIGOESTAB").SetAsInteger(1);
  table_.FieldByName("CHAVELCTOFIS").SetAsString("7");
  EXPECT_EQ(table_.FieldByName("CHAVELCTOFIS").AsString(), "7") << "reads show the key";
  EXPECT_EQ(table_.FieldByName("ID").AsString(), "") << "unset key values are null";
  ASSERT_TRUE(table_.GotoKey());
  EXPECT_EQ(table_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(table_.FieldByName("ID").AsString(), "d5");

  // Each EditKey starts from an empty key: a key of fewer fields has nulls after it.
  table_.EditKey();
  table_.FieldByName("ORIGEM").SetAsString("B");
  EXPECT_FALSE(table_.GotoKey());
  EXPECT_EQ(table_.FieldByName("ID").AsString(), "d5");
  EXPECT_EQ(table_.RecordCount(), 8) << "the search changed no rows";
}

TEST_F(MemRangeTest, KeyValueOfTheWrongKindRaisesWhenWritten) {
  table_.EditKey();
  EXPECT_THROW(table_.FieldByName("CODIGOESTAB").SetAsString("um"), EConvertError);
  table_.Cancel();
  EXPECT_EQ(table_.State(), TDataSetState::dsBrowse);
}

// The FireDAC kind: exclusive flags on each end.
class FDRangeTest : public ::testing::Test {
 protected:
  void SetUp() override { FillDocuments(table_); }
  TnFDMemTable table_{"cdsImposto"};
};

TEST_F(FDRangeTest, ExclusiveFlagsLeaveTheEndKeysOut) {
  struct Case {
    bool StartExclusive;
    bool EndExclusive;
    std::vector<std::string> Ids;
  };
  const Case cases[] = {{false, false, {"d1", "d2", "d8", "d3"}},
                        {true, false, {"d2", "d8", "d3"}},
                        {false, true, {"d1", "d2", "d8"}},
                        {true, true, {"d2", "d8"}}};
  for (const Case& c : cases) {
    table_.SetRange({"A", 1, 10.0}, {"A", 2, 10.0}, c.StartExclusive, c.EndExclusive);
    EXPECT_THAT(ColumnTexts(table_, "ID"), ElementsAreArray(c.Ids))
        << c.StartExclusive << c.EndExclusive;
  }
  // A partial key excludes every row that shares it.
  table_.SetRange({"A", 1}, {"B"}, true, true);
  EXPECT_THAT(ColumnTexts(table_, "ID"), ElementsAre("d3", "d6"));
  EXPECT_TRUE(table_.FindKey({"A", 2, 30.0}));
  EXPECT_FALSE(table_.FindKey({"A", 1, 20.0}));
  table_.CancelRange();
  EXPECT_TRUE(table_.FindKey({"A", 1, 20.0}));
}

TEST(ClientDataSetRange, SqlResultKindRangesToo) {
  TnClientDataSet table("cdsComplementar");
  FillDocuments(table);
  table.SetRange({"B"}, {"B"});
  EXPECT_THAT(ColumnTexts(table, "ID"), ElementsAre("d5", "d4", "d7"));
  table.CancelRange();
  EXPECT_EQ(table.RecordCount(), 8);
}

}  // namespace
}  // namespace nrw
