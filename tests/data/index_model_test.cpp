// The sorted view against a plain model: random tables of mixed kinds (nulls, NaN, -0, long
// texts that share prefixes, the extremes of each integer kind), sorted with std::stable_sort
// and searched by a linear scan, must give the same rows as the index, its ranges and its keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "data/record_loader.h"
#include "nrw/data/fd_mem_table.h"
#include "nrw/rtl/text.h"
#include "nrw/rtl/variant.h"

namespace nrw {
namespace {

const TFieldType kKinds[] = {TFieldType::ftString,   TFieldType::ftSmallint, TFieldType::ftInteger,
                             TFieldType::ftLargeint, TFieldType::ftFloat,    TFieldType::ftBoolean,
                             TFieldType::ftString};

// The model's order of two values of one column: null first, numbers by value with -0 == 0 and
// NaN after all, texts by unsigned bytes.
int ModelCompare(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
  if (a.VarType() == TVarType::varString) {
    const int c = a.AsString().compare(b.AsString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (a.VarType() == TVarType::varBoolean) return int{a.AsBoolean()} - int{b.AsBoolean()};
  if (a.VarType() == TVarType::varDouble) {
    const double x = a.AsDouble();
    const double y = b.AsDouble();
    if (std::isnan(x) || std::isnan(y)) {
      return std::isnan(x) == std::isnan(y) ? 0 : (std::isnan(x) ? 1 : -1);
    }
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  const int64_t x = a.AsInt64();
  const int64_t y = b.AsInt64();
  return x < y ? -1 : (y < x ? 1 : 0);
}

std::string ColumnName(size_t column) {
  std::string name = "C";
  name += std::to_string(column);
  return name;
}

class Model {
 public:
  explicit Model(uint32_t seed) : random_(seed) {}

  Variant RandomValue(TFieldType kind) {
    if (Pick(8) == 0) return {};
    switch (kind) {
      case TFieldType::ftString: {
        // Few distinct texts, some long with a shared head, so that prefixes tie.
        static const std::string kHeads[] = {
            "", "A", "B", "a", std::string(20, 'x'), std::string(20, 'x') + "y", "é"};
        std::string text = kHeads[Pick(7)];
        const int tail = Pick(3);
        for (int i = 0; i < tail; ++i) text += static_cast<char>('a' + Pick(3));
        return Variant(text);
      }
      case TFieldType::ftSmallint: {
        const int values[] = {-32768, -1, 0, 1, 7, 32767};
        return Variant(values[Pick(6)]);
      }
      case TFieldType::ftInteger: {
        const int32_t values[] = {std::numeric_limits<int32_t>::min(), -5, 0, 3, 5102,
                                  std::numeric_limits<int32_t>::max()};
        return Variant(values[Pick(6)]);
      }
      case TFieldType::ftLargeint: {
        const int64_t values[] = {std::numeric_limits<int64_t>::min(), -1, 0, 2,
                                  std::numeric_limits<int64_t>::max()};
        return Variant(values[Pick(5)]);
      }
      case TFieldType::ftFloat: {
        const double values[] = {
            -std::numeric_limits<double>::infinity(), -2.5,        -0.0, 0.0, 1e-300, 3.0,
            std::numeric_limits<double>::infinity(),  std::nan("")};
        return Variant(values[Pick(8)]);
      }
      default:
        return Variant(Pick(2) == 1);
    }
  }

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  std::mt19937 random_;
};

// A seed and a number of rows: above a few thousand rows the searches go through the view's
// fences first.
struct ModelCase {
  uint32_t Seed;
  int Rows;
};

void PrintTo(const ModelCase& model, std::ostream* out) {
  *out << "seed " << model.Seed << ", " << model.Rows << " rows";
}

class IndexModelTest : public ::testing::TestWithParam<ModelCase> {
 protected:
  void SetUp() override {
    for (size_t c = 0; c < std::size(kKinds); ++c) {
      table_.FieldDefs().Add(ColumnName(c), kKinds[c]);
    }
    table_.FieldDefs().Add("ROW", TFieldType::ftInteger);  // tells the rows apart
    table_.CreateDataSet();
    TRecordLoader loader(table_);
    for (int r = 0; r < GetParam().Rows; ++r) {
      std::vector<Variant>& row = rows_.emplace_back();
      for (size_t c = 0; c < std::size(kKinds); ++c) {
        row.push_back(model_.RandomValue(kKinds[c]));
        loader.SetValue(static_cast<int>(c), row.back());
      }
      loader.SetInteger(kRowColumn, r);
      loader.Post();
    }
    loader.Finish();
  }

  // The model's order of the key columns, stable on the row number.
  std::vector<int> ModelOrder(const std::vector<int>& columns) const {
    std::vector<int> order(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      for (const int c : columns) {
        const int cmp = ModelCompare(rows_[a][c], rows_[b][c]);
        if (cmp != 0) return cmp < 0;
      }
      return false;
    });
    return order;
  }

  int CompareKey(int row, const std::vector<int>& columns, const TVariantArray& key) const {
    for (size_t i = 0; i < key.size(); ++i) {
      const int cmp = ModelCompare(rows_[row][columns[i]], key[i]);
      if (cmp != 0) return cmp;
    }
    return 0;
  }

  // Row numbers of the table's current range, read through a column that holds them.
  std::vector<int> TableRows() {
    std::vector<int> rows;
    for (table_.First(); !table_.Eof(); table_.Next()) {
      rows.push_back(table_.Fields(kRowColumn).AsInteger());
    }
    return rows;
  }

  static constexpr int kRowColumn = 7;

  Model model_{GetParam().Seed};
  TnFDMemTable table_{"modelo"};
  std::vector<std::vector<Variant>> rows_;
};

TEST_P(IndexModelTest, ViewRangesAndKeysMatchTheModel) {
  for (int trial = 0; trial < 12; ++trial) {
    std::vector<int> columns;
    std::string names;
    const int fields = 1 + model_.Pick(4);
    for (int f = 0; f < fields; ++f) {
      columns.push_back(model_.Pick(static_cast<int>(std::size(kKinds))));
      if (f > 0) names += ';';
      names += LowerCase(ColumnName(static_cast<size_t>(columns.back())));
    }
    table_.SetIndexFieldNames(names);
    const std::vector<int> order = ModelOrder(columns);
    ASSERT_EQ(TableRows(), order) << names;

    for (int probe = 0; probe < 20; ++probe) {
      // A key from a random row (or a fresh value), of 1..n leading fields.
      const int length = 1 + model_.Pick(fields);
      TVariantArray start;
      TVariantArray end;
      const int a = model_.Pick(GetParam().Rows);
      const int b = model_.Pick(GetParam().Rows);
      for (int i = 0; i < length; ++i) {
        const TFieldType kind = kKinds[columns[i]];
        start.push_back(model_.Pick(4) == 0 ? model_.RandomValue(kind) : rows_[a][columns[i]]);
        end.push_back(model_.Pick(4) == 0 ? model_.RandomValue(kind) : rows_[b][columns[i]]);
      }
      const bool start_exclusive = model_.Pick(2) == 1;
      const bool end_exclusive = model_.Pick(2) == 1;
      std::vector<int> expected;
      for (const int row : order) {
        const int from = CompareKey(row, columns, start);
        const int to = CompareKey(row, columns, end);
        if ((start_exclusive ? from > 0 : from >= 0) && (end_exclusive ? to < 0 : to <= 0)) {
          expected.push_back(row);
        }
      }
      table_.SetRange(start, end, start_exclusive, end_exclusive);
      ASSERT_EQ(TableRows(), expected) << names << " probe " << probe;
      ASSERT_EQ(table_.RecordCount(), static_cast<int>(expected.size()));
      table_.CancelRange();

      const auto first = std::find_if(order.begin(), order.end(), [&](int row) {
        return CompareKey(row, columns, start) == 0;
      });
      const bool found = table_.FindKey(start);
      ASSERT_EQ(found, first != order.end()) << names << " probe " << probe;
      if (found) {
        ASSERT_EQ(table_.Fields(kRowColumn).AsInteger(), *first);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, IndexModelTest,
                         ::testing::Values(ModelCase{1, 300}, ModelCase{2, 300}, ModelCase{3, 300},
                                           ModelCase{20240531, 300}, ModelCase{7, 20000}));

}  // namespace
}  // namespace nrw
