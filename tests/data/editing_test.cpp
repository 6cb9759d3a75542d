// Editing: posted rows take their place in the index, the cursor follows them, and the end of
// data keeps the last row's values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "nrw/data/client_dataset_mem.h"
#include "nrw/rtl/exceptions.h"
#include "table_fixtures.h"

namespace nrw {
namespace {

using test_support::AppendRows;
using test_support::ColumnTexts;
using test_support::DefineAndCreate;
using ::testing::ElementsAre;

class EditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefineAndCreate(table_, {{"ID", TFieldType::ftString},
                             {"CODIGOCFOP", TFieldType::ftInteger},
                             {"VALOR", TFieldType::ftFloat}});
    AppendRows(table_, {{"a", 5102, 1.0}, {"b", 1102, 2.0}, {"c", 6102, 3.0}, {"d", 5102, 4.0}});
    table_.SetIndexFieldNames("CODIGOCFOP");
    // Order: b(1102) a(5102) d(5102) c(6102)
  }

  std::string Id() const { return table_.FieldByName("ID").AsString(); }

  TnClientDataSetMem table_{"cdsTotal"};
};

TEST_F(EditingTest, WalkEndsOnTheLastRowWithItsValues) {
  EXPECT_THAT(ColumnTexts(table_, "ID"), ElementsAre("b", "a", "d", "c"));
  EXPECT_TRUE(table_.Eof());
  EXPECT_EQ(Id(), "c");
  EXPECT_EQ(table_.FieldByName("VALOR").AsFloat(), 3.0);
  table_.Next();
  EXPECT_EQ(Id(), "c");
  table_.Prior();
  EXPECT_EQ(Id(), "d");
  EXPECT_FALSE(table_.Eof());
  table_.First();
  table_.Prior();
  EXPECT_TRUE(table_.Bof());
  EXPECT_EQ(Id(), "b");
}

TEST_F(EditingTest, EditedKeyColumnMovesTheRowToItsPlace) {
  table_.First();  // b
  table_.Edit();
  table_.FieldByName("CODIGOCFOP").SetAsInteger(5102);
  EXPECT_EQ(table_.FieldByName("CODIGOCFOP").AsInteger(), 5102) << "reads show the buffer";
  table_.Post();
  EXPECT_EQ(Id(), "b") << "the cursor follows the posted row";
  EXPECT_EQ(table_.RecNo(), 2) << "among equal keys, storage order: a, b, d";
  EXPECT_THAT(ColumnTexts(table_, "ID"), ElementsAre("a", "b", "d", "c"));

  table_.First();
  table_.Edit();
  table_.FieldByName("CODIGOCFOP").SetAsInteger(9999);
  table_.Post();
  EXPECT_EQ(table_.RecNo(), 4);
  EXPECT_THAT(ColumnTexts(table_, "ID"), ElementsAre("b", "d", "c", "a"));
}

TEST_F(EditingTest, AppendedRowGoesAfterItsEqualKeys) {
  table_.Append();
  table_.FieldByName("ID").SetAsString("e");
  table_.FieldByName("CODIGOCFOP").SetAsString("5102");
  table_.Post();
  EXPECT_EQ(Id(), "e");
  EXPECT_EQ(table_.RecNo(), 4);
  EXPECT_THAT(ColumnTexts(table_, "ID"), ElementsAre("b", "a", "d", "e", "c"));
}

TEST_F(EditingTest, PostInsideARangeEvaluatesTheRangeAgain) {
  table_.SetRange({5102}, {5102});
  ASSERT_EQ(table_.RecordCount(), 2);
  table_.Append();
  table_.FieldByName("ID").SetAsString("e");
  table_.FieldByName("CODIGOCFOP").SetAsInteger(5102);
  table_.Post();
  EXPECT_EQ(table_.RecordCount(), 3);
  EXPECT_EQ(Id(), "e");

  table_.First();  // a
  table_.Edit();
  table_.FieldByName("CODIGOCFOP").SetAsInteger(1);
  table_.Post();  // a leaves the range
  EXPECT_EQ(table_.RecordCount(), 2);
  EXPECT_THAT(ColumnTexts(table_, "ID"), ElementsAre("d", "e"));
}

TEST_F(EditingTest, CancelDropsTheBuffer) {
  table_.First();
  table_.Edit();
  table_.FieldByName("VALOR").SetAsFloat(99.0);
  table_.Cancel();
  EXPECT_EQ(table_.FieldByName("VALOR").AsFloat(), 2.0);
  table_.Append();
  table_.FieldByName("ID").SetAsString("x");
  table_.Cancel();
  EXPECT_EQ(table_.RecordCount(), 4);
  EXPECT_EQ(Id(), "b");
}

TEST_F(EditingTest, MovingPostsAWrittenRecordAndDropsAnUntouchedOne) {
  table_.First();
  table_.Edit();
  table_.FieldByName("VALOR").SetAsFloat(7.0);
  table_.Next();  // posts
  EXPECT_EQ(table_.State(), TDataSetState::dsBrowse);
  table_.First();
  EXPECT_EQ(table_.FieldByName("VALOR").AsFloat(), 7.0);
  table_.Append();
  table_.First();  // nothing written: nothing appended
  EXPECT_EQ(table_.RecordCount(), 4);
}

TEST_F(EditingTest, PostInBrowseIsANoOpAndEditInInsertKeepsTheNewRow) {
  table_.First();
  table_.Post();
  EXPECT_EQ(table_.State(), TDataSetState::dsBrowse);
  table_.Append();
  table_.Edit();
  EXPECT_EQ(table_.State(), TDataSetState::dsInsert);
  table_.FieldByName("ID").SetAsString("n");
  table_.Post();
  EXPECT_EQ(table_.RecordCount(), 5);
  EXPECT_EQ(table_.RecNo(), 1) << "a null key sorts first";
}

TEST_F(EditingTest, DeleteMovesToTheNextRow) {
  table_.First();
  table_.Next();  // a
  table_.Delete();
  EXPECT_EQ(Id(), "d");
  table_.Last();
  table_.Delete();  // c, the last: the new last row, at the end
  EXPECT_EQ(Id(), "d");
  EXPECT_TRUE(table_.Eof());
  EXPECT_THAT(ColumnTexts(table_, "ID"), ElementsAre("b", "d"));
  table_.SetIndexFieldNames("");
  EXPECT_THAT(ColumnTexts(table_, "ID"), ElementsAre("b", "d"));
  table_.Delete();
  table_.Delete();
  EXPECT_TRUE(table_.IsEmpty());
  EXPECT_THROW(table_.Delete(), EDatabaseError);
}

TEST_F(EditingTest, InsertWithoutIndexGoesBeforeTheCurrentRow) {
  table_.SetIndexFieldNames("");
  table_.First();
  table_.Next();  // b
  table_.Insert();
  table_.FieldByName("ID").SetAsString("i");
  table_.Post();
  EXPECT_EQ(table_.RecNo(), 2);
  EXPECT_THAT(ColumnTexts(table_, "ID"), ElementsAre("a", "i", "b", "c", "d"));
  table_.SetIndexFieldNames("CODIGOCFOP;ID");
  EXPECT_THAT(ColumnTexts(table_, "ID"), ElementsAre("i", "b", "a", "d", "c"));
}

TEST_F(EditingTest, EmptyDataSetKeepsFieldsAndIndexAndCancelsTheRange) {
  table_.SetRange({5102}, {5102});
  TField* field = &table_.FieldByName("ID");
  table_.EmptyDataSet();
  EXPECT_TRUE(table_.IsEmpty());
  EXPECT_TRUE(table_.Eof());
  EXPECT_EQ(&table_.FieldByName("ID"), field);
  EXPECT_EQ(table_.IndexFieldNames(), "CODIGOCFOP");
  AppendRows(table_, {{"z", 7000, 0.0}, {"y", 1000, 0.0}});
  EXPECT_THAT(ColumnTexts(table_, "ID"), ElementsAre("y", "z"));
}

TEST_F(EditingTest, MergeChangeLogClearsTheChangeCount) {
  EXPECT_EQ(table_.ChangeCount(), 4);
  table_.MergeChangeLog();
  EXPECT_EQ(table_.ChangeCount(), 0);
  EXPECT_EQ(table_.RecordCount(), 4);
}

TEST(ClosedDataSet, OperationsRaiseNamingTheDataset) {
  TnClientDataSetMem table("cdsFechado");
  EXPECT_EQ(table.State(), TDataSetState::dsInactive);
  EXPECT_FALSE(table.Active());
  const std::vector<std::function<void()>> operations = {
      [&] { table.First(); },        [&] { table.Next(); },
      [&] { table.Eof(); },          [&] { table.RecordCount(); },
      [&] { table.Edit(); },         [&] { table.Append(); },
      [&] { table.EmptyDataSet(); }, [&] { table.SetRange({1}, {1}); },
      [&] { table.FindKey({1}); },   [&] { table.FieldByName("A"); }};
  for (const auto& operation : operations) {
    EXPECT_THAT(operation, ::testing::Throws<EDatabaseError>());
  }
  EXPECT_EQ(table.FindField("A"), nullptr);
  EXPECT_NO_THROW(table.Cancel());
}

TEST(CreateDataSet, BadDefinitionsRaiseAndLeaveTheTableClosed) {
  TnClientDataSetMem table("cdsNovo");
  EXPECT_THROW(table.CreateDataSet(), EDatabaseError) << "no definitions";
  table.FieldDefs().Add("A", TFieldType::ftInteger);
  table.FieldDefs().Add("a", TFieldType::ftString);
  EXPECT_THROW(table.CreateDataSet(), EDatabaseError) << "names equal without case";
  EXPECT_FALSE(table.Active());
  table.FieldDefs().Clear();
  table.FieldDefs().Add("A", TFieldType::ftUnknown);
  EXPECT_THROW(table.CreateDataSet(), EDatabaseError);
}

TEST(CreateDataSet, CloseDropsRowsAndFields) {
  TnClientDataSetMem table("t");
  DefineAndCreate(table, {{"A", TFieldType::ftInteger}});
  AppendRows(table, {{1}, {2}});
  table.Close();
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(table.FieldCount(), 0);
  table.CreateDataSet();
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_EQ(table.FieldCount(), 1);
}

}  // namespace
}  // namespace nrw
