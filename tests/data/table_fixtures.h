// Small helpers for the dataset tests: build a table from a column list and rows of Variants,
// and read a column of the current range back as text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "nrw/data/dataset.h"
#include "nrw/rtl/variant.h"

namespace nrw::test_support {

struct TColumn {
  std::string Name;
  TFieldType Type;
};

inline void DefineAndCreate(TDataSet& table, const std::vector<TColumn>& columns) {
  table.FieldDefs().Clear();
  for (const TColumn& column : columns) table.FieldDefs().Add(column.Name, column.Type);
  table.CreateDataSet();
}

inline void AppendRow(TDataSet& table, const std::vector<Variant>& values) {
  table.Append();
  for (size_t i = 0; i < values.size(); ++i) {
    table.Fields(static_cast<int>(i)).SetValue(values[i]);
  }
  table.Post();
}

inline void AppendRows(TDataSet& table, const std::vector<std::vector<Variant>>& rows) {
  for (const auto& row : rows) AppendRow(table, row);
}

// The column's text for every row of the current range, from the first.
inline std::vector<std::string> ColumnTexts(TDataSet& table, const std::string& column) {
  std::vector<std::string> texts;
  table.First();
  while (!table.Eof()) {
    texts.push_back(table.FieldByName(column).AsString());
    table.Next();
  }
  return texts;
}

}  // namespace nrw::test_support
