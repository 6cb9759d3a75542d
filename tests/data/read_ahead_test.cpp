// Statements read ahead on a thread of their own.
#include "data/read_ahead.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/exceptions.h"
#include "support/scratch_dir.h"

namespace nrw {
namespace {

// A table of some thousand rows (several batches) of every storage class, nulls among them.
class ReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection_ = OpenConnection(dir_.File("t.sqlite"), false);
    connection_->ExecuteScript(R"sql(
      create table T (N integer, R double precision, S varchar(20));
      with recursive K(x) as (select 1 union all select x + 1 from K where x < 3000)
      insert into T select x, case when x % 7 = 0 then null else x / 8.0 end,
        case when x % 5 = 0 then null else substr('abcdefghij', 1 + x % 10) || x end from K;
    )sql");
  }
  test_support::ScratchDir dir_;
  std::unique_ptr<IConnection> connection_;
};

TEST_F(ReadAheadTest, GivesTheRowsTheStatementGives) {
  const auto direct = connection_->Prepare("select N, R, S, N * 2 from T order by N");
  const auto source = connection_->Prepare("select N, R, S, N * 2 from T order by N");
  TReadAhead ahead(*source);
  ASSERT_EQ(ahead.ColumnCount(), 4);
  EXPECT_EQ(ahead.ColumnName(2), "S");
  EXPECT_EQ(ahead.DeclaredType(1), TFieldType::ftFloat);
  int rows = 0;
  while (direct->Step()) {
    ASSERT_TRUE(ahead.Step()) << "row " << rows;
    for (int c = 0; c < 4; ++c) {
      const TValueClass value_class = direct->ValueClass(c);
      ASSERT_EQ(ahead.ValueClass(c), value_class) << rows << ", " << c;
      if (value_class == TValueClass::vcText) {
        EXPECT_EQ(ahead.ColumnText(c), direct->ColumnText(c));
      } else {
        EXPECT_EQ(ahead.ColumnInt64(c), direct->ColumnInt64(c));
        EXPECT_EQ(ahead.ColumnDouble(c), direct->ColumnDouble(c));
      }
      // The value in one call, from both: the class and the reader of that class.
      for (const IStatement* statement :
           {static_cast<const IStatement*>(&ahead), static_cast<const IStatement*>(direct.get())}) {
        const TCellView value = statement->Value(c);
        EXPECT_EQ(value.Class, value_class);
        EXPECT_EQ(value.Integer, value_class == TValueClass::vcInteger ? ahead.ColumnInt64(c) : 0);
        EXPECT_EQ(value.Float, value_class == TValueClass::vcFloat ? ahead.ColumnDouble(c) : 0.0);
        EXPECT_EQ(value.Text, ahead.ColumnText(c));
      }
    }
    ++rows;
  }
  EXPECT_EQ(rows, 3000);
  EXPECT_FALSE(ahead.Step());
  EXPECT_FALSE(ahead.Step());
  EXPECT_THROW(ahead.BindInt64(0, 1), EDatabaseError);
}

TEST_F(ReadAheadTest, RaisesTheStatementsFailureAfterTheRowsBeforeIt) {
  // abs() of the smallest integer overflows: the statement fails at that row.
  const auto source = connection_->Prepare(
      "select case when N = 2500 then abs(-9223372036854775807 - 1) else N end from T");
  TReadAhead ahead(*source);
  int rows = 0;
  EXPECT_THROW(
      {
        while (ahead.Step()) ++rows;
      },
      EDatabaseError);
  EXPECT_EQ(rows, 2499);
}

TEST_F(ReadAheadTest, StopsWhenLeftBeforeTheEnd) {
  const auto source = connection_->Prepare("select N from T");
  {
    TReadAhead ahead(*source);
    ASSERT_TRUE(ahead.Step());
    EXPECT_EQ(ahead.ColumnInt64(0), 1);
  }
  source->Reset();
  ASSERT_TRUE(source->Step());  // the statement is the caller's again
}

// The rows of each group put in the order SQLite's ORDER BY gives, here against SQLite's own:
// values of every storage class, whole and real numbers that meet and cross, texts that are
// prefixes of each other, a NULL and a real group key, groups of one row, of equal rows, and
// one longer than a batch.
TEST_F(ReadAheadTest, GroupedRowsComeInTheOrderOfSQLitesOrderBy) {
  connection_->ExecuteScript(R"sql(
    create table G (K, A, B, N integer);
    insert into G values
      (1, 2, 'x', 1), (1, null, 'y', 2), (1, 2.0, 'a', 3), (1, 1.5, null, 4), (1, 'b', 1, 5),
      (1, 'ab', 1, 6), (1, x'00', 1, 7), (1, 'a', 2, 8), (1, -3, 1, 9), (1, 2, 'x', 10),
      (1, 9007199254740993, 0, 11), (1, 9007199254740992.0, 1, 12), (1, '', 1, 13),
      (2, 5, 5, 14),
      ('k', 1, 1, 15), ('k', 1, 1, 16), ('k', 0.5, 1, 17),
      (null, 3, 1, 18), (null, 1, 1, 19),
      (3.5, 'b', 'a', 20), (3.5, 'a', 'b', 21);
    with recursive R(x) as (select 1 union all select x + 1 from R where x < 2500)
    insert into G select 4, (x * 7919) % 101, x % 3, 100 + x from R;
  )sql");
  const auto expected = connection_->Prepare("select K, A, B, N from G order by K, A, B");
  const auto grouped = connection_->Prepare("select K, A, B, N from G order by K");
  TReadAhead ahead(*grouped, TRowGrouping{0, {1, 2}});
  int rows = 0;
  while (expected->Step()) {
    ASSERT_TRUE(ahead.Step()) << "row " << rows;
    // Rows equal in K, A and B may come in either order: N is not compared.
    for (int c = 0; c < 3; ++c) {
      ASSERT_EQ(ahead.ValueClass(c), expected->ValueClass(c)) << rows << ", " << c;
      EXPECT_EQ(ahead.ColumnText(c), expected->ValueClass(c) == TValueClass::vcText ||
                                             expected->ValueClass(c) == TValueClass::vcBlob
                                         ? expected->ColumnText(c)
                                         : std::string_view());
      EXPECT_EQ(ahead.ColumnDouble(c), expected->ValueClass(c) == TValueClass::vcInteger ||
                                               expected->ValueClass(c) == TValueClass::vcFloat
                                           ? expected->ColumnDouble(c)
                                           : 0.0);
    }
    ++rows;
  }
  EXPECT_EQ(rows, 2521);
  EXPECT_FALSE(ahead.Step());
}

}  // namespace
}  // namespace nrw
