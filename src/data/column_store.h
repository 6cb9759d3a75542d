// TColumnStore: the rows of a table, column by column, in storage order (the order in which
// they were appended or inserted). Each column keeps a typed vector of its physical kind; a row
// is its position in storage, from 0. Whole numbers take 4 bytes a cell while every value of the
// column fits in 32 bits (LargeInt keys and codes of a book mostly do), and 8 from the first one
// that does not (the column widens).
// A real column (amounts, rates, dates) takes 4 bytes a cell while every value is exactly a float
// (a whole day, a rate such as 18 or 4.5), and 8 from the first that is not.
// A text column takes a byte a cell while it holds at most 256 distinct texts (a movement code,
// a series, a state: the code of the cell's text in the column's dictionary), and the place of
// the text (8 bytes) from the first text past them on.
// Whole-number and text columns keep a null flag per row once they hold a null (until then
// none); a double column marks a null with one reserved NaN pattern instead (a stored NaN is kept
// as the ordinary quiet NaN), so that reading an amount touches one array. Texts live in the
// column's arena (text_arena.h), a cell holding the place of its text. Columns are found by name
// without regard to case (Unicode case folding); the spellings seen are cached so that a repeated
// look-up costs one exact hash.
//
// Appending cell by cell (loaders): the Append* calls set cells of the row after the last one,
// in any column order (a second call for a column replaces its cell); CommitRow makes it a row
// of the store, its unset cells null, and DiscardRow drops it. A row being appended is no row of
// the store yet: RowCount does not count it and nothing else may change the store meanwhile.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/cell_value.h"
#include "data/huge_page_allocator.h"
#include "data/huge_pages.h"
#include "data/index_key.h"
#include "data/text_arena.h"
#include "nrw/rtl/text.h"

namespace nrw {

// A NaN no arithmetic produces: the null of a double column, and of a column of floats.
inline constexpr uint64_t kNullRealBits = 0x7FF4E55E0000CE11ULL;
inline constexpr uint32_t kNullSingleBits = 0x7FA5E55EU;

class TColumnStore {
 public:
  struct Column {
    std::string Name;
    TFieldType Type = TFieldType::ftString;
    TStorageKind Storage = TStorageKind::skText;
    bool Narrow = false;            // whole numbers in Narrows, else in Integers
    THugeVector<int64_t> Integers;  // a widened column
    THugeVector<int32_t> Narrows;   // while every value fits in 32 bits
    bool Single = false;            // reals in Singles, else in Reals
    THugeVector<double> Reals;      // a widened real column
    THugeVector<float> Singles;     // while every value is exactly a float
    THugeVector<TTextCell> Texts;   // a text column that is not Coded
    bool Coded = false;             // texts in Codes, as places in Dictionary
    THugeVector<uint8_t> Codes;
    std::vector<TTextCell> Dictionary;  // [0] the empty text
    std::unordered_map<std::string_view, uint8_t> CodeOf;
    TTextCell LastText = nullptr;  // the text the last coded cell got, and its code
    uint8_t LastCode = 0;
    THugeVector<uint8_t> Nulls;  // whole-number and text columns, per cell once a null came
    TTextArena Arena;            // text columns only

    // Cells held, the row being appended included.
    size_t Cells() const {
      switch (Storage) {
        case TStorageKind::skInteger:
          return Narrow ? Narrows.size() : Integers.size();
        case TStorageKind::skReal:
          return Single ? Singles.size() : Reals.size();
        case TStorageKind::skText:
          break;
      }
      return Coded ? Codes.size() : Texts.size();
    }
    TTextCell Text(size_t cell) const { return Coded ? Dictionary[Codes[cell]] : Texts[cell]; }
    bool IsNull(size_t cell) const { return !Nulls.empty() && Nulls[cell] != 0; }
    int64_t Whole(size_t cell) const { return Narrow ? Narrows[cell] : Integers[cell]; }
  };

  // Replaces columns and rows. The names must be unique without regard to case.
  void Define(const TFieldDefs& defs);
  bool SameStructure(const TFieldDefs& defs) const;
  void ClearRows();

  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const Column& ColumnAt(int column) const { return columns_[column]; }
  uint32_t RowCount() const { return rows_; }
  int Find(std::string_view name) const;  // -1 when absent

  TCellRef Get(int column, uint32_t row) const;  // inline below: the hottest read
  void Set(int column, uint32_t row, const TCellValue& value);
  uint32_t AppendRow(std::span<const TCellValue> values);  // returns the new row
  void InsertRow(uint32_t at, std::span<const TCellValue> values);
  void EraseRow(uint32_t row);
  void Reserve(uint32_t rows);
  // Gives back what the columns hold beyond their cells where that is much (after a load).
  void ShrinkToFit();

  // The row being appended (see above). The value must be of the column's physical kind.
  void AppendInteger(int column, int64_t value);
  void AppendReal(int column, double value);
  void AppendText(int column, std::string_view value);
  void AppendNull(int column);
  void AppendCell(int column, const TCellValue& value);
  void CommitRow();
  void DiscardRow();
  // Moves the rows of a store of the same columns (names and types) after this one's rows, each
  // value as it reads there, and leaves that store without rows. Neither may hold a row being
  // appended.
  void AppendRowsOf(TColumnStore& other);

  int CompareRows(int column, uint32_t a, uint32_t b) const {
    return CompareCells(Get(column, a), Get(column, b));
  }
  int CompareRow(int column, uint32_t row, const TCellValue& value) const {
    return CompareCells(Get(column, row), RefOf(value));
  }
  void Encode(int column, uint32_t row, TKeyEncoder& encoder) const {
    encoder.Add(columns_[column].Type, Get(column, row));
  }

 private:
  struct ExactHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static constexpr size_t kMaxCachedSpellings = 4096;

  void PutAt(Column& column, uint32_t row, const TCellValue& value);
  // The cell of the row being appended in the column, made (empty) when it has none yet.
  size_t OpenCell(Column& column) const;
  static void SetNullFlag(Column& column, size_t cell, bool null);
  static void PutWhole(Column& column, size_t cell, int64_t value);
  static void Widen(Column& column);
  static void PutReal(Column& column, size_t cell, double value);  // a stored value or the null
  static void WidenReals(Column& column);
  static void PutText(Column& column, size_t cell, std::string_view text);
  static void PutEmptyText(Column& column, size_t cell);
  static void StartTexts(Column& column);  // empty and Coded
  static void Uncode(Column& column);
  static void AppendCellsOf(Column& column, size_t cells, Column& other);
  static void ClearCells(Column& column);  // empty, narrow and coded again

  std::vector<Column> columns_;
  uint32_t rows_ = 0;
  std::unordered_map<std::string, int, TextHashNoCase, TextEqualNoCase> by_name_;
  mutable std::unordered_map<std::string, int, ExactHash, std::equal_to<>> spellings_;
};

inline TCellRef TColumnStore::Get(int column, uint32_t row) const {
  const Column& c = columns_[column];
  if (c.Storage == TStorageKind::skReal) {
    if (c.Single) {
      const float single = c.Singles[row];
      return std::bit_cast<uint32_t>(single) == kNullSingleBits
                 ? TCellRef::Null()
                 : TCellRef::OfReal(static_cast<double>(single));
    }
    const double value = c.Reals[row];
    return std::bit_cast<uint64_t>(value) == kNullRealBits ? TCellRef::Null()
                                                           : TCellRef::OfReal(value);
  }
  if (c.IsNull(row)) return TCellRef::Null();
  if (c.Storage == TStorageKind::skInteger) return TCellRef::OfInteger(c.Whole(row));
  return TCellRef::OfText(TTextArena::View(c.Text(row)));
}

inline size_t TColumnStore::OpenCell(Column& c) const {
  if (c.Cells() > rows_) return rows_;
  switch (c.Storage) {
    case TStorageKind::skInteger:
      if (c.Narrow) {
        c.Narrows.push_back(0);
      } else {
        c.Integers.push_back(0);
      }
      break;
    case TStorageKind::skReal:
      if (c.Single) {
        c.Singles.push_back(std::bit_cast<float>(kNullSingleBits));
      } else {
        c.Reals.push_back(std::bit_cast<double>(kNullRealBits));
      }
      return rows_;
    case TStorageKind::skText:
      if (c.Coded) {
        c.Codes.push_back(0);
      } else {
        c.Texts.push_back(TTextArena::Empty());
      }
      break;
  }
  if (!c.Nulls.empty()) c.Nulls.push_back(0);
  return rows_;
}

inline void TColumnStore::SetNullFlag(Column& c, size_t cell, bool null) {
  if (c.Nulls.empty()) {
    if (!null) return;
    c.Nulls.assign(c.Cells(), 0);
  }
  c.Nulls[cell] = null ? 1 : 0;
}

inline void TColumnStore::PutWhole(Column& c, size_t cell, int64_t value) {
  if (c.Narrow) {
    if (value >= std::numeric_limits<int32_t>::min() &&
        value <= std::numeric_limits<int32_t>::max()) {
      c.Narrows[cell] = static_cast<int32_t>(value);
      return;
    }
    Widen(c);
  }
  c.Integers[cell] = value;
}

inline void TColumnStore::AppendInteger(int column, int64_t value) {
  Column& c = columns_[column];
  const size_t cell = OpenCell(c);
  PutWhole(c, cell, value);
  SetNullFlag(c, cell, false);
}

inline void TColumnStore::AppendReal(int column, double value) {
  Column& c = columns_[column];
  if (std::isnan(value)) value = std::numeric_limits<double>::quiet_NaN();
  PutReal(c, OpenCell(c), value);
}

inline void TColumnStore::PutReal(Column& c, size_t cell, double value) {
  if (c.Single) {
    if (std::bit_cast<uint64_t>(value) == kNullRealBits) {
      c.Singles[cell] = std::bit_cast<float>(kNullSingleBits);
      return;
    }
    const auto single = static_cast<float>(value);
    if (std::bit_cast<uint64_t>(static_cast<double>(single)) == std::bit_cast<uint64_t>(value)) {
      c.Singles[cell] = single;
      return;
    }
    WidenReals(c);
  }
  c.Reals[cell] = value;
}

inline void TColumnStore::PutText(Column& c, size_t cell, std::string_view text) {
  if (c.Coded) {
    if (c.LastText != nullptr && TTextArena::View(c.LastText) == text) {
      c.Codes[cell] = c.LastCode;
      return;
    }
    if (const auto found = c.CodeOf.find(text); found != c.CodeOf.end()) {
      c.Codes[cell] = found->second;
      c.LastText = c.Dictionary[found->second];
      c.LastCode = found->second;
      return;
    }
    if (c.Dictionary.size() <= std::numeric_limits<uint8_t>::max()) {
      const TTextCell stored = c.Arena.Add(text);
      const auto code = static_cast<uint8_t>(c.Dictionary.size());
      c.Dictionary.push_back(stored);
      c.CodeOf.emplace(TTextArena::View(stored), code);
      c.Codes[cell] = code;
      return;
    }
    Uncode(c);
  }
  c.Texts[cell] = c.Arena.Add(text);
}

inline void TColumnStore::PutEmptyText(Column& c, size_t cell) {
  if (c.Coded) {
    c.Codes[cell] = 0;
  } else {
    c.Texts[cell] = TTextArena::Empty();
  }
}

inline void TColumnStore::AppendText(int column, std::string_view value) {
  Column& c = columns_[column];
  const size_t cell = OpenCell(c);
  PutText(c, cell, value);
  SetNullFlag(c, cell, false);
}

}  // namespace nrw
