// Statements read ahead on a thread of their own.
#include "data/read_ahead.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nrw/rtl/exceptions.h"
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

// The rows as the statement gives them, read on a connection of its own: the read-ahead's
// connection is its reading thread's, and a statement stepped on it meanwhile would corrupt both.
class TExpectedRows {
 public:
  TExpectedRows(const std::string& path, const std::string& sql)
      : connection_(OpenConnection(path, true)), statement_(connection_->Prepare(sql)) {}
  IStatement& operator*() const { return *statement_; }
  IStatement* operator->() const { return statement_.get(); }

 private:
  std::unique_ptr<IConnection> connection_;
  std::unique_ptr<IStatement> statement_;
};

// The value in one call is the class and the reader of that class.
testing::AssertionResult SameValue(const IStatement& statement, int column) {
  const TCellView value = statement.Value(column);
  const TValueClass value_class = statement.ValueClass(column);
  const bool text = value_class == TValueClass::vcText || value_class == TValueClass::vcBlob;
  if (value.Class == value_class &&
      value.Integer ==
          (value_class == TValueClass::vcInteger ? statement.ColumnInt64(column) : 0) &&
      value.Float == (value_class == TValueClass::vcFloat ? statement.ColumnDouble(column) : 0.0) &&
      value.Text == (text ? statement.ColumnText(column) : std::string_view())) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "column " << column << ": Value gives " << value.Integer
                                     << ", " << value.Float << ", '" << value.Text << "'";
}

// Each value of the read-ahead's current row is the expected row's.
testing::AssertionResult SameRow(const IStatement& ahead, const IStatement& expected) {
  for (int c = 0; c < expected.ColumnCount(); ++c) {
    for (const IStatement* statement : {&ahead, &expected}) {
      if (testing::AssertionResult same = SameValue(*statement, c); !same) return same;
    }
    const TValueClass value_class = expected.ValueClass(c);
    const bool same = ahead.ValueClass(c) == value_class &&
                      (value_class == TValueClass::vcText
                           ? ahead.ColumnText(c) == expected.ColumnText(c)
                           : ahead.ColumnInt64(c) == expected.ColumnInt64(c) &&
                                 ahead.ColumnDouble(c) == expected.ColumnDouble(c));
    if (!same) {
      return testing::AssertionFailure()
             << "column " << c << ": '" << ahead.ColumnText(c) << "' " << ahead.ColumnDouble(c)
             << " where '" << expected.ColumnText(c) << "' " << expected.ColumnDouble(c)
             << " was expected";
    }
  }
  return testing::AssertionSuccess();
}

// Compares the read-ahead's next rows, up to `rows`, with the expected statement's; the number
// that matched before the expected rows ran out or one differed.
int SameRows(IStatement& ahead, IStatement& expected, int rows) {
  for (int row = 0; row < rows; ++row) {
    if (!expected.Step()) return row;
    if (!ahead.Step()) {
      ADD_FAILURE() << "the read-ahead ended at row " << row;
      return row;
    }
    const testing::AssertionResult same = SameRow(ahead, expected);
    if (!same) {
      ADD_FAILURE() << "row " << row << ", " << same.message();
      return row;
    }
  }
  return rows;
}

// Row counts around the batch edges: none, one, a batch exactly, one more, every batch full
// (the reader waits for the caller to give one back), one more than they hold, full batches
// and a last one with no row; and batches of one row, each handed over alone.
struct TReadCase {
  int Rows;
  size_t BatchRows;
};
constexpr TReadCase kReadCases[] = {
    {0, 4},
    {1, 4},
    {4, 4},
    {5, 4},
    {16, 4},
    {17, 4},
    {3000, 1},
    {3000, TReadAhead::kBatchRows},
    {1024, TReadAhead::kBatchRows},
    {3000, 1000},
};

TEST_F(ReadAheadTest, GivesTheRowsTheStatementGives) {
  for (const TReadCase& read : kReadCases) {
    SCOPED_TRACE(testing::Message() << read.Rows << " rows in batches of " << read.BatchRows);
    const std::string sql =
        "select N, R, S, N * 2 from T order by N limit " + std::to_string(read.Rows);
    const TExpectedRows expected(dir_.File("t.sqlite"), sql);
    const auto source = connection_->Prepare(sql);
    TReadAhead ahead(*source, {}, read.BatchRows);
    ASSERT_EQ(ahead.ColumnCount(), 4);
    EXPECT_EQ(ahead.ColumnName(2), "S");
    EXPECT_EQ(ahead.DeclaredType(1), TFieldType::ftFloat);
    EXPECT_EQ(SameRows(ahead, *expected, read.Rows + 1), read.Rows);
    EXPECT_FALSE(ahead.Step());
    EXPECT_FALSE(ahead.Step());
  }
}

// Reset runs the statement again from its first row, wherever the caller and the reader were:
// nothing buffered before it comes after it, nor the row a grouping carries to the next batch.
TEST_F(ReadAheadTest, ResetStartsAgainFromTheFirstRow) {
  const std::string sql = "select N, R, S, N * 2 from T order by N";
  const std::optional<TRowGrouping> by_number = TRowGrouping{0, {1}};
  for (const int before : {0, 1, 4, 5, 17, 2999, 3000, 3001}) {
    for (const auto& grouping : {std::optional<TRowGrouping>(), by_number}) {
      SCOPED_TRACE(testing::Message()
                   << "reset after " << before << " rows" << (grouping ? ", grouped" : ""));
      const auto source = connection_->Prepare(sql);
      TReadAhead ahead(*source, grouping, 4);
      {
        const TExpectedRows expected(dir_.File("t.sqlite"), sql);
        ASSERT_EQ(SameRows(ahead, *expected, before), std::min(before, 3000));
      }
      ahead.Reset();
      const TExpectedRows expected(dir_.File("t.sqlite"), sql);
      EXPECT_EQ(SameRows(ahead, *expected, 3001), 3000);
      EXPECT_FALSE(ahead.Step());
    }
  }
}

TEST_F(ReadAheadTest, RefusesBinding) {
  const auto source = connection_->Prepare("select N from T where N > ?1");
  source->BindInt64(0, 2990);
  TReadAhead ahead(*source);
  EXPECT_THROW(ahead.BindInt64(0, 1), EDatabaseError);
  int rows = 0;
  while (ahead.Step()) ++rows;
  EXPECT_EQ(rows, 10);
}

// A column read that the statement cannot answer is the caller's error, raised as such by
// every reader: with no row standing ready (before the first Step, once the rows ran out,
// after a Reset) or with a column number it does not have (also for the column's name and type).
TEST_F(ReadAheadTest, ReadingWithNoCurrentRowOrNoSuchColumnIsTheCallersError) {
  struct Reader {
    const char* name;
    bool reads_the_row;
    std::function<void(IStatement&, int)> read;
  };
  const std::vector<Reader> readers = {
      {"ValueClass", true, [](IStatement& s, int c) { s.ValueClass(c); }},
      {"ColumnInt64", true, [](IStatement& s, int c) { s.ColumnInt64(c); }},
      {"ColumnDouble", true, [](IStatement& s, int c) { s.ColumnDouble(c); }},
      {"ColumnText", true, [](IStatement& s, int c) { s.ColumnText(c); }},
      {"Value", true, [](IStatement& s, int c) { s.Value(c); }},
      {"ColumnName", false, [](IStatement& s, int c) { s.ColumnName(c); }},
      {"DeclaredType", false, [](IStatement& s, int c) { s.DeclaredType(c); }},
  };
  struct Moment {
    const char* name;
    std::function<void(IStatement&)> bring;
    int column;
    const char* error;
    int next;  // N of the row the next Step reads; 0: none
  };
  const auto to_the_end = [](IStatement& s) {
    while (s.Step()) {
    }
  };
  const auto first_row = [](IStatement& s) { ASSERT_TRUE(s.Step()); };
  const std::vector<Moment> moments = {
      {"before the first Step", [](IStatement&) {}, 2, "sem linha corrente", 1},
      {"after the rows ran out", to_the_end, 2, "sem linha corrente", 0},
      {"after a Reset",
       [](IStatement& s) {
         ASSERT_TRUE(s.Step());
         s.Reset();
       },
       2, "sem linha corrente", 1},
      {"on a row, the column past the last", first_row, 3, "3 não existe (o comando dá 3 coluna(s)",
       2},
      {"on a row, a negative column", first_row, -1, "-1 não existe", 2},
      {"with no row, the column past the last", [](IStatement&) {}, 3, "3 não existe", 1},
  };
  for (const Moment& moment : moments) {
    for (const Reader& reader : readers) {
      const bool no_row = std::string_view(moment.error) == "sem linha corrente";
      if (no_row && !reader.reads_the_row) continue;  // a column's name needs no row
      SCOPED_TRACE(testing::Message() << reader.name << " " << moment.name);
      const auto source = connection_->Prepare("select N, R, S from T where N <= 5");
      TReadAhead ahead(*source, {}, 2);
      moment.bring(ahead);
      try {
        reader.read(ahead, moment.column);
        ADD_FAILURE() << "no error";
      } catch (const EDatabaseError& error) {
        EXPECT_THAT(error.what(), testing::StartsWith("Erro do chamador: a coluna "));
        EXPECT_THAT(error.what(), testing::HasSubstr(moment.error));
        EXPECT_THAT(error.what(), testing::HasSubstr("Comando: select N, R, S from T"));
      }
      // The error changes nothing: what the statement had left is still there to read.
      if (moment.next == 0) {
        EXPECT_FALSE(ahead.Step());
      } else {
        ASSERT_TRUE(ahead.Step());
        EXPECT_EQ(ahead.ColumnInt64(0), moment.next);
      }
    }
  }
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
  for (const size_t batch_rows : {size_t{1}, size_t{2}, size_t{5}, TReadAhead::kBatchRows}) {
    SCOPED_TRACE(testing::Message() << "batches of " << batch_rows);
    const TExpectedRows expected(dir_.File("t.sqlite"),
                                 "select K, A, B, N from G order by K, A, B");
    const auto grouped = connection_->Prepare("select K, A, B, N from G order by K");
    TReadAhead ahead(*grouped, TRowGrouping{0, {1, 2}}, batch_rows);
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
}

}  // namespace
}  // namespace nrw
