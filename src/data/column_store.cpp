#include "data/column_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "nrw/rtl/exceptions.h"

namespace nrw {

namespace {

template <class Vector>
void InsertAt(Vector& values, uint32_t at, typename Vector::value_type value) {
  values.insert(values.begin() + at, std::move(value));
}

template <class Vector>
void EraseAt(Vector& values, uint32_t at) {
  values.erase(values.begin() + at);
}

double StoredReal(double value) {
  return std::isnan(value) ? std::numeric_limits<double>::quiet_NaN() : value;
}

// An array that grew by doubling holds up to twice its cells, and the huge page its last cell
// lies in is resident whole: when that leaves at least this much unused, the array is copied to
// one of its own size (whose unused end the system leaves in ordinary pages).
constexpr size_t kLooseBytes = size_t{512} << 10;

template <class T>
void ShrinkIfLoose(THugeVector<T>& values) {
  const size_t used = values.size() * sizeof(T);
  const size_t held = values.capacity() * sizeof(T);
  if (held < kHugeBlockBytes) return;  // a heap block: its unused end is never touched
  if (std::min(held, HugePagesFor(used)) - used >= kLooseBytes) values.shrink_to_fit();
}

// The values of `from` after those of `to`, in room made at once for `total` values.
template <class To, class From>
void AppendAll(To& to, const From& from, size_t total) {
  to.reserve(total);
  to.insert(to.end(), from.begin(), from.end());
}

[[noreturn]] void RaiseKindMismatch(const TColumnStore::Column& column) {
  throw EDatabaseError(fmt::format("Valor de tipo incompatível gravado no campo '{}' ({}).",
                                   column.Name, FieldTypeName(column.Type)));
}

}  // namespace

void TColumnStore::Define(const TFieldDefs& defs) {
  std::vector<Column> columns;
  columns.reserve(defs.Count());
  std::unordered_map<std::string, int, TextHashNoCase, TextEqualNoCase> by_name;
  for (const TFieldDef& def : defs) {
    Column& column = columns.emplace_back();
    column.Name = def.Name;
    column.Type = def.DataType;
    column.Storage = StorageOf(def.DataType);
    column.Narrow = column.Storage == TStorageKind::skInteger;
    column.Single = column.Storage == TStorageKind::skReal;
    if (column.Storage == TStorageKind::skText) StartTexts(column);
    by_name.emplace(def.Name, static_cast<int>(columns.size()) - 1);
  }
  columns_ = std::move(columns);
  by_name_ = std::move(by_name);
  spellings_.clear();
  rows_ = 0;
}

bool TColumnStore::SameStructure(const TFieldDefs& defs) const {
  if (defs.Count() != ColumnCount()) return false;
  for (int i = 0; i < defs.Count(); ++i) {
    if (defs[i].Name != columns_[i].Name || defs[i].DataType != columns_[i].Type) return false;
  }
  return true;
}

void TColumnStore::ClearRows() {
  for (Column& column : columns_) ClearCells(column);
  rows_ = 0;
}

void TColumnStore::ClearCells(Column& column) {
  column.Narrow = column.Storage == TStorageKind::skInteger;
  column.Integers = {};
  column.Narrows = {};
  column.Single = column.Storage == TStorageKind::skReal;
  column.Reals = {};
  column.Singles = {};
  column.Texts = {};
  column.Nulls = {};
  column.Arena.Clear();
  if (column.Storage == TStorageKind::skText) StartTexts(column);
}

void TColumnStore::StartTexts(Column& column) {
  column.Texts = {};
  column.Codes = {};
  column.Coded = true;
  column.Dictionary.assign(1, TTextArena::Empty());
  column.CodeOf.clear();
  column.CodeOf.emplace(std::string_view(), uint8_t{0});
  column.LastText = nullptr;
}

// The texts of a coded column as places, from now on.
void TColumnStore::Uncode(Column& column) {
  THugeVector<TTextCell> texts(column.Codes.size());
  for (size_t cell = 0; cell < texts.size(); ++cell) {
    texts[cell] = column.Dictionary[column.Codes[cell]];
  }
  column.Texts.swap(texts);
  column.Codes = {};
  column.Coded = false;
  column.Dictionary = {};
  column.CodeOf = {};
  column.LastText = nullptr;
}

int TColumnStore::Find(std::string_view name) const {
  if (const auto cached = spellings_.find(name); cached != spellings_.end()) {
    return cached->second;
  }
  const auto found = by_name_.find(name);
  const int index = found == by_name_.end() ? -1 : found->second;
  if (spellings_.size() >= kMaxCachedSpellings) spellings_.clear();
  spellings_.emplace(std::string(name), index);
  return index;
}

// The values of a column of floats as doubles, from now on.
void TColumnStore::WidenReals(Column& column) {
  THugeVector<double> reals(column.Singles.size());
  for (size_t cell = 0; cell < reals.size(); ++cell) {
    const float single = column.Singles[cell];
    reals[cell] = std::bit_cast<uint32_t>(single) == kNullSingleBits
                      ? std::bit_cast<double>(kNullRealBits)
                      : static_cast<double>(single);
  }
  column.Reals.swap(reals);
  column.Singles = {};
  column.Single = false;
}

// The values of a narrow column as 64-bit ones, from now on.
void TColumnStore::Widen(Column& column) {
  THugeVector<int64_t> wide(column.Narrows.begin(), column.Narrows.end());
  column.Integers.swap(wide);
  column.Narrows = {};
  column.Narrow = false;
}

void TColumnStore::PutAt(Column& column, uint32_t row, const TCellValue& value) {
  const bool null = value.index() == 0;
  if (column.Storage != TStorageKind::skReal) SetNullFlag(column, row, null);
  switch (column.Storage) {
    case TStorageKind::skInteger:
      if (null) {
        PutWhole(column, row, 0);
      } else if (const auto* whole = std::get_if<int64_t>(&value)) {
        PutWhole(column, row, *whole);
      } else {
        RaiseKindMismatch(column);
      }
      break;
    case TStorageKind::skReal:
      if (null) {
        PutReal(column, row, std::bit_cast<double>(kNullRealBits));
      } else if (const auto* real = std::get_if<double>(&value)) {
        PutReal(column, row, StoredReal(*real));
      } else {
        RaiseKindMismatch(column);
      }
      break;
    case TStorageKind::skText:
      if (null) {
        PutEmptyText(column, row);
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        PutText(column, row, *text);
      } else {
        RaiseKindMismatch(column);
      }
      break;
  }
}

void TColumnStore::Set(int column, uint32_t row, const TCellValue& value) {
  PutAt(columns_[column], row, value);
}

void TColumnStore::Reserve(uint32_t rows) {
  for (Column& column : columns_) {
    switch (column.Storage) {
      case TStorageKind::skInteger:
        if (column.Narrow) {
          column.Narrows.reserve(rows);
        } else {
          column.Integers.reserve(rows);
        }
        break;
      case TStorageKind::skReal:
        if (column.Single) {
          column.Singles.reserve(rows);
        } else {
          column.Reals.reserve(rows);
        }
        break;
      case TStorageKind::skText:
        if (column.Coded) {
          column.Codes.reserve(rows);
        } else {
          column.Texts.reserve(rows);
        }
        break;
    }
  }
}

void TColumnStore::ShrinkToFit() {
  for (Column& column : columns_) {
    ShrinkIfLoose(column.Integers);
    ShrinkIfLoose(column.Narrows);
    ShrinkIfLoose(column.Reals);
    ShrinkIfLoose(column.Singles);
    ShrinkIfLoose(column.Texts);
    ShrinkIfLoose(column.Codes);
    ShrinkIfLoose(column.Nulls);
  }
}

uint32_t TColumnStore::AppendRow(std::span<const TCellValue> values) {
  InsertRow(rows_, values);
  return rows_ - 1;
}

void TColumnStore::InsertRow(uint32_t at, std::span<const TCellValue> values) {
  // Make room in every column first, then fill: a value of the wrong kind leaves a null row.
  for (Column& column : columns_) {
    if (column.Storage != TStorageKind::skReal) {
      if (column.Nulls.empty()) column.Nulls.assign(column.Cells(), 0);
      InsertAt(column.Nulls, at, 1);
    }
    switch (column.Storage) {
      case TStorageKind::skInteger:
        if (column.Narrow) {
          InsertAt(column.Narrows, at, 0);
        } else {
          InsertAt(column.Integers, at, 0);
        }
        break;
      case TStorageKind::skReal:
        if (column.Single) {
          InsertAt(column.Singles, at, std::bit_cast<float>(kNullSingleBits));
        } else {
          InsertAt(column.Reals, at, std::bit_cast<double>(kNullRealBits));
        }
        break;
      case TStorageKind::skText:
        if (column.Coded) {
          InsertAt(column.Codes, at, uint8_t{0});
        } else {
          InsertAt(column.Texts, at, TTextArena::Empty());
        }
        break;
    }
  }
  ++rows_;
  for (size_t c = 0; c < columns_.size() && c < values.size(); ++c) {
    PutAt(columns_[c], at, values[c]);
  }
}

void TColumnStore::AppendNull(int column) {
  Column& c = columns_[column];
  if (c.Storage == TStorageKind::skReal) {
    PutReal(c, OpenCell(c), std::bit_cast<double>(kNullRealBits));
    return;
  }
  const size_t cell = OpenCell(c);
  if (c.Storage == TStorageKind::skInteger) {
    PutWhole(c, cell, 0);
  } else {
    PutEmptyText(c, cell);
  }
  SetNullFlag(c, cell, true);
}

void TColumnStore::AppendCell(int column, const TCellValue& value) {
  const Column& c = columns_[column];
  switch (value.index()) {
    case 0:
      AppendNull(column);
      return;
    case 1:
      if (c.Storage != TStorageKind::skInteger) break;
      AppendInteger(column, std::get<int64_t>(value));
      return;
    case 2:
      if (c.Storage != TStorageKind::skReal) break;
      AppendReal(column, std::get<double>(value));
      return;
    default:
      if (c.Storage != TStorageKind::skText) break;
      AppendText(column, std::get<std::string>(value));
      return;
  }
  RaiseKindMismatch(c);
}

void TColumnStore::CommitRow() {
  for (int c = 0; c < ColumnCount(); ++c) {
    if (columns_[static_cast<size_t>(c)].Cells() == rows_) AppendNull(c);
  }
  ++rows_;
}

void TColumnStore::DiscardRow() {
  for (Column& column : columns_) {
    if (column.Nulls.size() > rows_) column.Nulls.resize(rows_);
    if (column.Integers.size() > rows_) column.Integers.resize(rows_);
    if (column.Narrows.size() > rows_) column.Narrows.resize(rows_);
    if (column.Reals.size() > rows_) column.Reals.resize(rows_);
    if (column.Singles.size() > rows_) column.Singles.resize(rows_);
    if (column.Texts.size() > rows_) column.Texts.resize(rows_);
    if (column.Codes.size() > rows_) column.Codes.resize(rows_);
  }
}

void TColumnStore::AppendRowsOf(TColumnStore& other) {
  if (other.columns_.size() != columns_.size()) {
    throw EDatabaseError(fmt::format("Linhas de {} colunas juntadas a uma tabela de {}.",
                                     other.columns_.size(), columns_.size()));
  }
  for (size_t c = 0; c < columns_.size(); ++c) {
    if (!TextEqualNoCase()(columns_[c].Name, other.columns_[c].Name) ||
        columns_[c].Type != other.columns_[c].Type) {
      throw EDatabaseError(fmt::format("A coluna '{}' juntada à coluna '{}' de outro tipo.",
                                       other.columns_[c].Name, columns_[c].Name));
    }
  }
  if (uint64_t{rows_} + other.rows_ > std::numeric_limits<uint32_t>::max()) {
    throw EDatabaseError("Linhas demais para uma tabela.");
  }
  for (size_t c = 0; c < columns_.size(); ++c) {
    AppendCellsOf(columns_[c], rows_, other.columns_[c]);
    // Column by column, so that the rows are held about once while they move: the cells are
    // given back, not only emptied.
    Column& moved = other.columns_[c];
    Column empty;
    empty.Name = std::move(moved.Name);
    empty.Type = moved.Type;
    empty.Storage = moved.Storage;
    moved = std::move(empty);
    ClearCells(moved);
  }
  rows_ += other.rows_;
  other.rows_ = 0;
}

// The `other.Cells()` cells of another column after the `cells` of this one.
void TColumnStore::AppendCellsOf(Column& c, size_t cells, Column& other) {
  const size_t count = other.Cells();
  if (!c.Nulls.empty() || !other.Nulls.empty()) {
    if (c.Nulls.empty()) c.Nulls.assign(cells, 0);
    c.Nulls.reserve(cells + count);
    if (other.Nulls.empty()) {
      c.Nulls.resize(cells + count, 0);
    } else {
      c.Nulls.insert(c.Nulls.end(), other.Nulls.begin(), other.Nulls.end());
    }
  }
  switch (c.Storage) {
    case TStorageKind::skInteger:
      if (c.Narrow && other.Narrow) {
        AppendAll(c.Narrows, other.Narrows, cells + count);
        return;
      }
      if (c.Narrow) Widen(c);
      if (other.Narrow) {
        AppendAll(c.Integers, other.Narrows, cells + count);
      } else {
        AppendAll(c.Integers, other.Integers, cells + count);
      }
      return;
    case TStorageKind::skReal:
      if (c.Single && other.Single) {
        AppendAll(c.Singles, other.Singles, cells + count);
        return;
      }
      if (c.Single) WidenReals(c);
      if (!other.Single) {
        AppendAll(c.Reals, other.Reals, cells + count);
        return;
      }
      c.Reals.reserve(cells + count);
      for (const float single : other.Singles) {
        c.Reals.push_back(std::bit_cast<uint32_t>(single) == kNullSingleBits
                              ? std::bit_cast<double>(kNullRealBits)
                              : static_cast<double>(single));
      }
      return;
    case TStorageKind::skText:
      if (c.Coded) {
        c.Codes.reserve(cells + count);
      } else {
        c.Texts.reserve(cells + count);
      }
      for (size_t cell = 0; cell < count; ++cell) {
        if (c.Coded) {
          c.Codes.push_back(0);
        } else {
          c.Texts.push_back(TTextArena::Empty());
        }
        PutText(c, cells + cell, TTextArena::View(other.Text(cell)));
      }
      return;
  }
}

void TColumnStore::EraseRow(uint32_t row) {
  for (Column& column : columns_) {
    if (!column.Nulls.empty()) EraseAt(column.Nulls, row);
    switch (column.Storage) {
      case TStorageKind::skInteger:
        if (column.Narrow) {
          EraseAt(column.Narrows, row);
        } else {
          EraseAt(column.Integers, row);
        }
        break;
      case TStorageKind::skReal:
        if (column.Single) {
          EraseAt(column.Singles, row);
        } else {
          EraseAt(column.Reals, row);
        }
        break;
      case TStorageKind::skText:
        if (column.Coded) {
          EraseAt(column.Codes, row);
        } else {
          EraseAt(column.Texts, row);
        }
        break;
    }
  }
  --rows_;
}

}  // namespace nrw
