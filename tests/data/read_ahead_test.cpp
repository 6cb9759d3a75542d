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

}  // namespace
}  // namespace nrw
