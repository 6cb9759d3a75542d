// Index field names: stable multi-field sort over mixed kinds, case-insensitive names, the
// cursor staying on its row (also through whatever comes first after a new order), and the order
// of nulls, numbers and texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <tuple>

#include "data/record_loader.h"
#include "nrw/data/client_dataset_mem.h"
#include "nrw/rtl/exceptions.h"
#include "table_fixtures.h"

namespace nrw {
namespace {

using test_support::AppendRows;
using test_support::ColumnTexts;
using test_support::DefineAndCreate;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefineAndCreate(table_, {{"ID", TFieldType::ftString},
                             {"ORIGEM", TFieldType::ftString},
                             {"CODIGOCFOP", TFieldType::ftInteger},
                             {"VALOR", TFieldType::ftFloat}});
    // Storage order is ID order; several rows share their keys.
    AppendRows(table_, {{"r1", "B", 5102, 10.0},
                        {"r2", "A", 6102, 2.5},
                        {"r3", "B", 1102, 10.0},
                        {"r4", "A", 5102, 1.0},
                        {"r5", "B", 5102, 10.0},
                        {"r6", "A", 5102, 1.0},
                        {"r7", "B", 1102, -3.0}});
  }

  TnClientDataSetMem table_{"cdsImposto"};
};

struct OrderCase {
  const char* Names;
  std::vector<std::string> Ids;
};

class IndexOrderTest : public IndexTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(IndexOrderTest, SortsStablyByTheNamedFields) {
  table_.SetIndexFieldNames(GetParam().Names);
  EXPECT_EQ(ColumnTexts(table_, "ID"), GetParam().Ids) << GetParam().Names;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, IndexOrderTest,
    ::testing::Values(
        OrderCase{"", {"r1", "r2", "r3", "r4", "r5", "r6", "r7"}},
        OrderCase{"ORIGEM", {"r2", "r4", "r6", "r1", "r3", "r5", "r7"}},
        OrderCase{"origem;CodigoCfop", {"r4", "r6", "r2", "r3", "r7", "r1", "r5"}},
        OrderCase{" Origem ; CODIGOCFOP ;valor", {"r4", "r6", "r2", "r7", "r3", "r1", "r5"}},
        OrderCase{"VALOR;ORIGEM", {"r7", "r4", "r6", "r2", "r1", "r3", "r5"}},
        OrderCase{"CODIGOCFOP;VALOR;ID", {"r7", "r3", "r4", "r6", "r1", "r5", "r2"}},
        OrderCase{"ORIGEM;;CODIGOCFOP;", {"r4", "r6", "r2", "r3", "r7", "r1", "r5"}}));

TEST_F(IndexTest, NamesAreKeptAsGiven) {
  table_.SetIndexFieldNames("origem;CodigoCfop");
  EXPECT_EQ(table_.IndexFieldNames(), "origem;CodigoCfop");
}

TEST_F(IndexTest, UnknownNameRaisesNamingItAndChangesNothing) {
  table_.SetIndexFieldNames("ORIGEM");
  EXPECT_THAT([&] { table_.SetIndexFieldNames("ORIGEM;NUMERONF"); },
              ::testing::ThrowsMessage<EDatabaseError>(
                  ::testing::AllOf(HasSubstr("'NUMERONF'"), HasSubstr("'cdsImposto'"))));
  EXPECT_EQ(table_.IndexFieldNames(), "ORIGEM");
  EXPECT_THAT(ColumnTexts(table_, "ID"), ElementsAre("r2", "r4", "r6", "r1", "r3", "r5", "r7"));
}

TEST_F(IndexTest, CursorStaysOnItsRow) {
  table_.First();
  table_.Next();
  table_.Next();  // r3
  table_.SetIndexFieldNames("CODIGOCFOP;VALOR");
  EXPECT_EQ(table_.FieldByName("ID").AsString(), "r3");
  EXPECT_EQ(table_.RecNo(), 2);  // r7, r3, ...
  table_.SetIndexFieldNames("");
  EXPECT_EQ(table_.FieldByName("ID").AsString(), "r3");
  EXPECT_EQ(table_.RecNo(), 3);
}

// A new order is sorted when something first needs it; whatever comes first after the change
// must see the new order with the cursor on the row it stood on (r3). In CODIGOCFOP;VALOR order
// the rows are r7, r3, r4, r6, r1, r5, r2.
struct FirstAfterReorderCase {
  const char* Name;
  std::function<void(TnClientDataSetMem&)> Operation;
  const char* Id;  // the current row afterwards
  int RecNo;
};

void PrintTo(const FirstAfterReorderCase& c, std::ostream* out) {
  *out << c.Name;
}

class FirstAfterReorderTest : public IndexTest,
                              public ::testing::WithParamInterface<FirstAfterReorderCase> {};

TEST_P(FirstAfterReorderTest, SeesTheNewOrderFromTheRowTheCursorStoodOn) {
  table_.First();
  table_.Next();
  table_.Next();  // r3
  table_.SetIndexFieldNames("CODIGOCFOP;VALOR");
  GetParam().Operation(table_);
  EXPECT_EQ(table_.FieldByName("ID").AsString(), GetParam().Id);
  EXPECT_EQ(table_.RecNo(), GetParam().RecNo);
  EXPECT_FALSE(table_.Eof());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FirstAfterReorderTest,
    ::testing::Values(
        FirstAfterReorderCase{"Read", [](TnClientDataSetMem&) {}, "r3", 2},
        FirstAfterReorderCase{"Next", [](TnClientDataSetMem& t) { t.Next(); }, "r4", 3},
        FirstAfterReorderCase{"Prior", [](TnClientDataSetMem& t) { t.Prior(); }, "r7", 1},
        FirstAfterReorderCase{"CancelRange", [](TnClientDataSetMem& t) { t.CancelRange(); }, "r3",
                              2},
        FirstAfterReorderCase{"FindKey", [](TnClientDataSetMem& t) { t.FindKey({5102}); }, "r4", 3},
        FirstAfterReorderCase{"Edit",
                              [](TnClientDataSetMem& t) {
                                t.Edit();
                                t.FieldByName("VALOR").SetAsFloat(-5.0);
                                t.Post();
                              },
                              "r3", 1},
        FirstAfterReorderCase{"Delete", [](TnClientDataSetMem& t) { t.Delete(); }, "r4", 2},
        FirstAfterReorderCase{"Append",
                              [](TnClientDataSetMem& t) {
                                t.Append();
                                t.FieldByName("ID").SetAsString("r8");
                                t.FieldByName("CODIGOCFOP").SetAsInteger(1102);
                                t.FieldByName("VALOR").SetAsFloat(0.0);
                                t.Post();
                              },
                              "r8", 2},
        FirstAfterReorderCase{"another order",
                              [](TnClientDataSetMem& t) { t.SetIndexFieldNames("ORIGEM"); }, "r3",
                              5}));

TEST_F(IndexTest, LoadedRowsStandInTheirOrderWithTheCursorOnTheFirst) {
  table_.SetIndexFieldNames("CODIGOCFOP;VALOR");
  table_.EmptyDataSet();
  {
    TRecordLoader loader(table_);
    for (const auto& [id, cfop, valor] : {std::tuple{"r1", 5102, 10.0},
                                          {"r2", 6102, 2.5},
                                          {"r3", 1102, 10.0},
                                          {"r4", 1102, -3.0}}) {
      loader.SetString(0, id);
      loader.SetInteger(2, cfop);
      loader.SetFloat(3, valor);
      loader.Post();
    }
  }
  EXPECT_TRUE(table_.Bof());
  EXPECT_FALSE(table_.Eof());
  EXPECT_EQ(table_.FieldByName("ID").AsString(), "r4");
  EXPECT_EQ(table_.RecNo(), 1);
  EXPECT_THAT(ColumnTexts(table_, "ID"), ElementsAre("r4", "r3", "r1", "r2"));
}

TEST_F(IndexTest, IndexSetBeforeCreationAppliesWhenCreated) {
  TnClientDataSetMem table("cdsFilial");
  table.SetIndexFieldNames("CODIGOESTAB");
  DefineAndCreate(table, {{"CodigoEstab", TFieldType::ftInteger}});
  AppendRows(table, {{3}, {1}, {2}});
  EXPECT_THAT(ColumnTexts(table, "CODIGOESTAB"), ElementsAre("1", "2", "3"));

  TnClientDataSetMem wrong("cdsFilial");
  wrong.SetIndexFieldNames("NADA");
  wrong.FieldDefs().Add("A", TFieldType::ftInteger);
  EXPECT_THROW(wrong.CreateDataSet(), EDatabaseError);
  EXPECT_FALSE(wrong.Active());
}

TEST(IndexOrder, NullsFirstNumbersByValueTextByBytes) {
  TnClientDataSetMem table("t");
  DefineAndCreate(table, {{"T", TFieldType::ftString}, {"F", TFieldType::ftFloat}});
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  AppendRows(table, {{"b", nan},
                     {"a", 2.0},
                     {"B", -inf},
                     {Variant(), -0.0},
                     {"é", 0.0},
                     {"Z", Variant()},
                     {"ab", inf},
                     {"", -1.0}});
  table.SetIndexFieldNames("T");
  // Bytes: null < "" < "B" < "Z" < "a" < "ab" < "b" < "é" (0xC3 0xA9).
  EXPECT_THAT(ColumnTexts(table, "T"), ElementsAre("", "", "B", "Z", "a", "ab", "b", "é"));
  table.First();
  EXPECT_TRUE(table.FieldByName("T").IsNull());
  table.SetIndexFieldNames("F;T");
  // Null, -inf, -1, then -0 and 0 as equals (kept by T), 2, inf, NaN last.
  EXPECT_THAT(ColumnTexts(table, "T"), ElementsAre("Z", "B", "", "", "é", "a", "ab", "b"));
}

TEST(IndexOrder, LongTextsThatShareAPrefixSortByTheirTail) {
  TnClientDataSetMem table("t");
  DefineAndCreate(table, {{"T", TFieldType::ftString}, {"N", TFieldType::ftInteger}});
  const std::string common(40, 'x');
  AppendRows(
      table,
      {{common + "c", 1}, {common + "a", 2}, {common + "b", 1}, {common + "a", 1}, {common, 9}});
  table.SetIndexFieldNames("T;N");
  EXPECT_THAT(ColumnTexts(table, "N"), ElementsAre("9", "1", "2", "1", "1"));
}

TEST(IndexOrder, EveryKindSorts) {
  TnClientDataSetMem table("t");
  DefineAndCreate(table, {{"S", TFieldType::ftSmallint},
                          {"L", TFieldType::ftLargeint},
                          {"D", TFieldType::ftDate},
                          {"B", TFieldType::ftBoolean}});
  AppendRows(table, {{-5, int64_t{-9000000000}, "02/01/2024", true},
                     {32767, int64_t{9000000000}, "01/01/2024", false},
                     {-32768, int64_t{0}, "03/01/2024", Variant()}});
  table.SetIndexFieldNames("S");
  EXPECT_THAT(ColumnTexts(table, "S"), ElementsAre("-32768", "-5", "32767"));
  table.SetIndexFieldNames("L");
  EXPECT_THAT(ColumnTexts(table, "L"), ElementsAre("-9000000000", "0", "9000000000"));
  table.SetIndexFieldNames("D");
  EXPECT_THAT(ColumnTexts(table, "D"), ElementsAre("01/01/2024", "02/01/2024", "03/01/2024"));
  table.SetIndexFieldNames("B");
  EXPECT_THAT(ColumnTexts(table, "B"), ElementsAre("", "False", "True"));
}

}  // namespace
}  // namespace nrw
