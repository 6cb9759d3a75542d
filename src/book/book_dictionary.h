// The fiscal book as the report reads it: every table and column the report and its data
// provider read, with the kind of value each must hold and whether it is part of the row's key
// (a key column must never be NULL). docs/dados.md describes each of them for the user; its
// test checks that no column of this list goes undescribed.
#pragma once

#include <string_view>
#include <vector>

namespace nrw {

enum class TBookKind { Integer, Decimal, Date, Text };

struct TBookColumn {
  std::string_view Name;
  TBookKind Kind;
  bool Key;
};

struct TBookTable {
  std::string_view Name;
  std::vector<TBookColumn> Columns;
  bool Optional = false;  // a book may lack it (IMPOSTO: the kinds are then named by code)
};

// The registers first, then each movement's documents, tax rows and complementary entries.
const std::vector<TBookTable>& BookTables();

// "inteiro", "decimal", "data" or "texto".
std::string_view BookKindText(TBookKind kind);

}  // namespace nrw
