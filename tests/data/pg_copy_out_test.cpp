// A query read through COPY: the command with its values as literals, only where they are the
// system's own typed values and the text is read with certainty, and a row of COPY's text format
// split into its values.
#include "data/pg_copy_out.h"

#include <gtest/gtest.h>

namespace nrw {
namespace {

const TBoundValue kInt{"42", 20};
const TBoundValue kDate{"2026-01-31", 1082};

struct TCommandCase {
  const char* Sql;
  std::vector<TBoundValue> Values;
  const char* Expected;  // the statement inside "copy (\n...\n) to stdout"; null: refused
};

class CopyOutCommandTest : public ::testing::TestWithParam<TCommandCase> {};

TEST_P(CopyOutCommandTest, PutsTheSystemsOwnValuesInTheTextOrRefuses) {
  const TCommandCase& c = GetParam();
  const std::optional<std::string> command = CopyOutCommand(c.Sql, c.Values);
  if (c.Expected == nullptr) {
    EXPECT_FALSE(command) << command.value_or("");
  } else {
    ASSERT_TRUE(command);
    EXPECT_EQ(*command, "copy (\n" + std::string(c.Expected) + "\n) to stdout");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyOutCommandTest,
    ::testing::Values(
        TCommandCase{"select 1", {}, "select 1"},
        TCommandCase{"select * from T where A = $1 and D >= $2 and B = $1",
                     {kInt, kDate},
                     "select * from T where A = ('42'::pg_catalog.int8) and D >= "
                     "('2026-01-31'::pg_catalog.date) and B = ('42'::pg_catalog.int8)"},
        TCommandCase{"select $1::text, -$1",
                     {{"-7", 20}},
                     "select ('-7'::pg_catalog.int8)::text, -('-7'::pg_catalog.int8)"},
        TCommandCase{"select $1, $2, $3",
                     {{"0.25", 701}, {"t", 16}, {"2026-01-31 10:20:30", 1114}},
                     "select ('0.25'::pg_catalog.float8), ('t'::pg_catalog.bool), "
                     "('2026-01-31 10:20:30'::pg_catalog.timestamp)"},
        // Placeholders only outside quotes, names and comments.
        TCommandCase{"select '$1', \"$1\", $$ $1 $$, $t$ $1 $t$, E'\\' $1' -- $1\n/* $1 /* $1 */ "
                     "$1 */ from T where A = $1",
                     {kInt},
                     "select '$1', \"$1\", $$ $1 $$, $t$ $1 $t$, E'\\' $1' -- $1\n/* $1 /* $1 */ "
                     "$1 */ from T where A = ('42'::pg_catalog.int8)"},
        TCommandCase{"select 'it''s $1', $1", {kInt}, "select 'it''s $1', ('42'::pg_catalog.int8)"},
        // A text or a NULL has its type inferred by the server: never spliced.
        TCommandCase{"select $1", {{"um", 0}}, nullptr},
        TCommandCase{"select $1", {{std::nullopt, 20}}, nullptr},
        TCommandCase{"select $1", {{"1') or (1=1", 20}}, nullptr},
        // A text not read with certainty.
        TCommandCase{"select 1; select 2", {}, nullptr},
        TCommandCase{"select A$1 from T", {kInt}, nullptr},
        TCommandCase{"select $2", {kInt}, nullptr}, TCommandCase{"select $0", {kInt}, nullptr},
        TCommandCase{"select $1x", {kInt}, nullptr}, TCommandCase{"select 'open", {}, nullptr},
        TCommandCase{"select /* open", {}, nullptr}, TCommandCase{"select $t$ open", {}, nullptr}));

struct TRowCase {
  const char* Line;
  size_t Columns;
  std::vector<std::optional<std::string>> Values;  // empty: refused
};

class CopyOutRowTest : public ::testing::TestWithParam<TRowCase> {};

TEST_P(CopyOutRowTest, SplitsAtTabsUndoesEscapesAndReadsNulls) {
  const TRowCase& c = GetParam();
  TCopyOutRow row;
  const bool split = row.Split(c.Line, c.Columns);
  ASSERT_EQ(split, !c.Values.empty());
  for (size_t i = 0; i < c.Values.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(row.IsNull(i), !c.Values[i].has_value());
    if (c.Values[i]) {
      EXPECT_EQ(row.Text(i), *c.Values[i]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyOutRowTest,
    ::testing::Values(TRowCase{"1\tum\t10.50\n", 3, {"1", "um", "10.50"}},
                      TRowCase{"\\N\t\t\\N\n", 3, {std::nullopt, "", std::nullopt}},
                      TRowCase{"a\\tb\tc\\nd\\\\e\\r\\b\\f\\v\n", 2, {"a\tb", "c\nd\\e\r\b\f\v"}},
                      TRowCase{"\\\\N\t\\\\\n", 2, {"\\N", "\\"}}, TRowCase{"\n", 1, {""}},
                      TRowCase{"1\t2\n", 3, {}}, TRowCase{"1\t2\t3\n", 2, {}}));

TEST(CopyOutRow, ValuesStayValidUntilTheNextSplit) {
  TCopyOutRow row;
  const std::string line = "a\\tb\tc\\td\te\\tf\n";
  ASSERT_TRUE(row.Split(line, 3));
  EXPECT_EQ(row.Text(0), "a\tb");
  EXPECT_EQ(row.Text(1), "c\td");
  EXPECT_EQ(row.Text(2), "e\tf");
}

}  // namespace
}  // namespace nrw
