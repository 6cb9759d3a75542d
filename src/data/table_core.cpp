#include "data/table_core.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/text.h"

namespace nrw {

namespace {

std::vector<TCellValue> NullRow(int columns) {
  return std::vector<TCellValue>(static_cast<size_t>(columns));
}

// "A; B;;C" -> "A", "B", "C": blanks around names and empty parts are ignored.
std::vector<std::string> SplitIndexNames(std::string_view names) {
  std::vector<std::string> parts;
  while (true) {
    const size_t separator = names.find(';');
    std::string part = Trim(names.substr(0, separator));
    if (!part.empty()) parts.push_back(std::move(part));
    if (separator == std::string_view::npos) break;
    names.remove_prefix(separator + 1);
  }
  return parts;
}

}  // namespace

TableCore::TableCore(const TDataSet& owner) : owner_(owner) {}

std::string TableCore::DisplayName() const {
  return DataSetDisplayName(&owner_);
}

void TableCore::CheckActive() const {
  if (!active_) {
    throw EDatabaseError(fmt::format(
        "Operação não permitida: o conjunto de dados '{}' está fechado.", DisplayName()));
  }
}

void TableCore::RequireIndex(size_t key_values) const {
  const std::vector<int>& fields = view_.Fields();
  if (fields.empty()) {
    throw EDatabaseError(
        fmt::format("O conjunto de dados '{}' não tem campos de índice: defina "
                    "os campos de índice antes de usar faixas ou chaves.",
                    DisplayName()));
  }
  if (key_values > fields.size()) {
    throw EDatabaseError(
        fmt::format("A chave tem {} valores, mas o índice '{}' do conjunto de "
                    "dados '{}' tem {} campo(s).",
                    key_values, index_names_, DisplayName(), fields.size()));
  }
}

// ---------------------------------------------------------------------------------------------
// Structure

std::vector<int> TableCore::ResolveIndex(std::string_view names, const TFieldDefs* defs) const {
  std::vector<int> columns;
  for (const std::string& name : SplitIndexNames(names)) {
    const int column = defs != nullptr ? defs->IndexOf(name) : store_.Find(name);
    if (column < 0) {
      throw EDatabaseError(
          fmt::format("Campo '{}' do índice '{}' não encontrado no conjunto de "
                      "dados '{}'.",
                      name, names, DisplayName()));
    }
    columns.push_back(column);
  }
  return columns;
}

void TableCore::Open(const TFieldDefs& defs) {
  if (defs.Count() == 0) {
    throw EDatabaseError(
        fmt::format("O conjunto de dados '{}' não tem definições de campos.", DisplayName()));
  }
  for (int i = 0; i < defs.Count(); ++i) {
    const TFieldDef& def = defs[i];
    if (Trim(def.Name).empty()) {
      throw EDatabaseError(fmt::format(
          "A definição de campo {} do conjunto de dados '{}' não tem nome.", i, DisplayName()));
    }
    if (def.DataType == TFieldType::ftUnknown) {
      throw EDatabaseError(fmt::format("O campo '{}' do conjunto de dados '{}' não tem tipo.",
                                       def.Name, DisplayName()));
    }
    if (defs.IndexOf(def.Name) != i) {
      throw EDatabaseError(
          fmt::format("Campo '{}' definido mais de uma vez no conjunto de dados "
                      "'{}'.",
                      def.Name, DisplayName()));
    }
  }
  std::vector<int> index = ResolveIndex(index_names_, &defs);

  store_.Define(defs);
  view_.SetFields(std::move(index));
  view_.Clear();
  order_pending_ = false;
  ClearRange();
  buffer_.clear();
  key_buffer_ = NullRow(store_.ColumnCount());
  modified_ = false;
  changes_ = 0;
  active_ = true;
  state_ = TDataSetState::dsBrowse;
  EvaluateRange();
  SetEmptyCursor();
}

void TableCore::Close() {
  store_.Define(TFieldDefs{});
  view_.SetFields({});
  view_.Clear();
  order_pending_ = false;
  ClearRange();
  buffer_.clear();
  key_buffer_.clear();
  modified_ = false;
  changes_ = 0;
  active_ = false;
  state_ = TDataSetState::dsInactive;
  first_ = last_ = position_ = 0;
  eof_ = bof_ = true;
}

// ---------------------------------------------------------------------------------------------
// Cursor

void TableCore::SetEmptyCursor() {
  position_ = first_;
  eof_ = bof_ = true;
}

void TableCore::PlaceCursorNear(size_t position) {
  if (!HasRow()) {
    SetEmptyCursor();
    return;
  }
  position_ = std::clamp(position, first_, last_ - 1);
  eof_ = bof_ = false;
}

void TableCore::First() {
  CheckActive();
  CheckBrowseMode();
  Settle();
  position_ = first_;
  bof_ = true;
  eof_ = !HasRow();
}

void TableCore::Last() {
  CheckActive();
  CheckBrowseMode();
  Settle();
  position_ = HasRow() ? last_ - 1 : first_;
  eof_ = true;
  bof_ = !HasRow();
}

void TableCore::Next() {
  CheckActive();
  CheckBrowseMode();
  Settle();
  if (!HasRow()) {
    SetEmptyCursor();
    return;
  }
  if (position_ + 1 < last_) {
    ++position_;
    eof_ = bof_ = false;
  } else {
    eof_ = true;
  }
}

void TableCore::Prior() {
  CheckActive();
  CheckBrowseMode();
  Settle();
  if (!HasRow()) {
    SetEmptyCursor();
    return;
  }
  if (position_ > first_) {
    --position_;
    eof_ = bof_ = false;
  } else {
    bof_ = true;
  }
}

bool TableCore::Eof() const {
  CheckActive();
  return eof_;
}

bool TableCore::Bof() const {
  CheckActive();
  return bof_;
}

bool TableCore::IsEmpty() const {
  CheckActive();
  return !HasRow();
}

int TableCore::RecordCount() const {
  CheckActive();
  return static_cast<int>(last_ - first_);
}

int TableCore::RecNo() const {
  CheckActive();
  Settle();
  return HasRow() ? static_cast<int>(position_ - first_) + 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Values

void TableCore::CheckWritable(int column) const {
  CheckActive();
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert ||
      state_ == TDataSetState::dsSetKey) {
    return;
  }
  throw EDatabaseError(
      fmt::format("O campo '{}' não pode ser alterado: o conjunto de dados '{}' "
                  "não está em edição nem em inserção.",
                  store_.ColumnAt(column).Name, DisplayName()));
}

void TableCore::Write(int column, TCellValue value) {
  CheckWritable(column);
  if (state_ == TDataSetState::dsSetKey) {
    key_buffer_[column] = std::move(value);
    return;
  }
  buffer_[column] = std::move(value);
  modified_ = true;
}

// ---------------------------------------------------------------------------------------------
// Editing

void TableCore::DropBuffer() {
  buffer_.clear();
  modified_ = false;
  state_ = TDataSetState::dsBrowse;
}

void TableCore::CheckBrowseMode() {
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      if (modified_) {
        Post();
      } else {
        DropBuffer();
      }
      break;
    case TDataSetState::dsSetKey:
      state_ = TDataSetState::dsBrowse;
      break;
    default:
      break;
  }
}

void TableCore::Edit() {
  CheckActive();
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  Settle();
  state_ = TDataSetState::dsBrowse;
  if (!HasRow()) {
    throw EDatabaseError(
        fmt::format("Não há registro atual para editar no conjunto de dados '{}'.", DisplayName()));
  }
  const uint32_t row = view_.RowAt(position_);
  buffer_.resize(static_cast<size_t>(store_.ColumnCount()));
  for (int c = 0; c < store_.ColumnCount(); ++c) buffer_[c] = ValueOf(store_.Get(c, row));
  modified_ = false;
  state_ = TDataSetState::dsEdit;
}

void TableCore::Append() {
  CheckActive();
  CheckBrowseMode();
  Settle();
  buffer_ = NullRow(store_.ColumnCount());
  modified_ = false;
  insert_in_storage_order_ = false;
  state_ = TDataSetState::dsInsert;
}

void TableCore::Insert() {
  Append();
  if (view_.Fields().empty() && HasRow()) {
    insert_in_storage_order_ = true;
    insert_before_row_ = view_.RowAt(position_);
  }
}

void TableCore::PostEdit() {
  const uint32_t row = view_.RowAt(position_);
  for (int c = 0; c < store_.ColumnCount(); ++c) store_.Set(c, row, buffer_[c]);
  const size_t position = view_.Reposition(position_);
  DropBuffer();
  ++changes_;
  EvaluateRange();
  PlaceCursorNear(position);
}

void TableCore::PostInsert() {
  uint32_t row = 0;
  if (insert_in_storage_order_ && insert_before_row_ < store_.RowCount()) {
    row = insert_before_row_;
    store_.InsertRow(row, buffer_);
    view_.ShiftRows(row, +1);
  } else {
    row = store_.AppendRow(buffer_);
  }
  const size_t position = view_.Insert(row);
  DropBuffer();
  ++changes_;
  EvaluateRange();
  PlaceCursorNear(position);
}

void TableCore::Post() {
  CheckActive();
  switch (state_) {
    case TDataSetState::dsEdit:
      PostEdit();
      break;
    case TDataSetState::dsInsert:
      PostInsert();
      break;
    case TDataSetState::dsSetKey:
      state_ = TDataSetState::dsBrowse;
      break;
    default:
      break;
  }
}

void TableCore::Cancel() {
  if (!active_) return;
  if (state_ == TDataSetState::dsSetKey) {
    state_ = TDataSetState::dsBrowse;
    return;
  }
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) DropBuffer();
}

void TableCore::Delete() {
  CheckActive();
  Settle();
  if (state_ == TDataSetState::dsInsert) {
    DropBuffer();
    return;
  }
  if (state_ != TDataSetState::dsBrowse) DropBuffer();
  if (!HasRow()) {
    throw EDatabaseError(fmt::format(
        "Não há registro atual para excluir no conjunto de dados '{}'.", DisplayName()));
  }
  const size_t position = position_;
  const uint32_t row = view_.RowAt(position);
  view_.Erase(position);
  store_.EraseRow(row);
  view_.ShiftRows(row + 1, -1);
  ++changes_;
  EvaluateRange();
  if (!HasRow()) {
    SetEmptyCursor();
  } else if (position < last_) {
    PlaceCursorNear(position);
  } else {
    // The last row went: stand on the new last row, at the end, as Next past it would.
    position_ = last_ - 1;
    eof_ = true;
    bof_ = false;
  }
}

void TableCore::EmptyDataSet() {
  CheckActive();
  if (state_ != TDataSetState::dsBrowse) DropBuffer();
  store_.ClearRows();
  view_.Clear();
  order_pending_ = false;
  ClearRange();
  ++changes_;
  EvaluateRange();
  SetEmptyCursor();
}

void TableCore::MergeChangeLog() {
  CheckActive();
  CheckBrowseMode();
  changes_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Index

void TableCore::SetIndexFieldNames(std::string_view names) {
  if (!active_) {
    index_names_ = std::string(names);  // checked when the table opens
    return;
  }
  CheckBrowseMode();
  std::vector<int> columns = ResolveIndex(names);
  index_names_ = std::string(names);
  if (columns == view_.Fields()) return;  // the same order: rows, range and cursor stay
  std::optional<uint32_t> row;
  if (HasRow()) row = order_pending_ ? PendingRow() : view_.RowAt(position_);
  ClearRange();
  view_.SetFields(std::move(columns));
  DeferOrder(row);
}

void TableCore::DeferOrder(std::optional<uint32_t> row) {
  view_.Clear();
  order_pending_ = true;
  pending_has_row_ = row.has_value();
  pending_row_ = row.value_or(0);
  first_ = 0;
  last_ = store_.RowCount();
  position_ = first_;
  bof_ = !row.has_value();
  eof_ = !HasRow();
}

void TableCore::Settle() const {
  if (!order_pending_) return;
  view_.Rebuild();
  order_pending_ = false;
  if (pending_has_row_) position_ = view_.PositionOfRow(pending_row_);
}

uint32_t TableCore::PendingRow() const {
  if (pending_has_row_) return pending_row_;
  Settle();
  return view_.RowAt(position_);
}

// ---------------------------------------------------------------------------------------------
// Ranges and keys

void TableCore::KeyCells(const TVariantArray& values, std::vector<TCellValue>& cells) const {
  const std::vector<int>& fields = view_.Fields();
  cells.resize(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    cells[i] = CellFromVariant(values[i], Context(fields[i]));
  }
}

void TableCore::EvaluateRange() {
  const size_t size = view_.Size();
  if (!range_.Active) {
    first_ = 0;
    last_ = size;
    return;
  }
  size_t first = 0;
  std::optional<TSortedView::Probe> start;
  if (!range_.Start.empty()) {
    start = view_.MakeProbe(range_.Start);
    first = range_.StartExclusive ? view_.UpperBound(*start, 0, size)
                                  : view_.LowerBound(*start, 0, size);
  }
  size_t last = size;
  if (range_.SameEnds || !range_.End.empty()) {
    // A range of one key (the same start and end) probes with that key once.
    const TSortedView::Probe end = range_.SameEnds ? *start : view_.MakeProbe(range_.End);
    last = range_.EndExclusive ? view_.LowerBoundNear(end, first, size)
                               : view_.UpperBoundNear(end, first, size);
  }
  first_ = first;
  last_ = std::max(first, last);
}

void TableCore::ClearRange() {
  // The key buffers keep their room: a report sets and cancels a range per row it prints.
  range_.Active = false;
  range_.Start.clear();
  range_.End.clear();
  range_.SameEnds = false;
  range_.StartExclusive = false;
  range_.EndExclusive = false;
}

void TableCore::SetRange(const TVariantArray& start, const TVariantArray& end, bool start_exclusive,
                         bool end_exclusive) {
  CheckActive();
  CheckBrowseMode();
  Settle();
  RequireIndex(std::max(start.size(), end.size()));
  // Converted aside first: a value that does not convert leaves the range as it was.
  const bool same_ends = !start.empty() && start == end;
  KeyCells(start, spare_start_);
  if (same_ends) {
    spare_end_.clear();
  } else {
    KeyCells(end, spare_end_);
  }
  std::swap(range_.Start, spare_start_);
  std::swap(range_.End, spare_end_);
  range_.Active = true;
  range_.SameEnds = same_ends;
  range_.StartExclusive = start_exclusive;
  range_.EndExclusive = end_exclusive;
  EvaluateRange();
  position_ = first_;
  bof_ = true;
  eof_ = !HasRow();
}

void TableCore::CancelRange() {
  CheckActive();
  CheckBrowseMode();
  if (order_pending_) {
    // No range is set while the order is pending: the cursor only leaves the ends.
    bof_ = eof_ = !HasRow();
    return;
  }
  const bool had_row = HasRow();
  ClearRange();
  EvaluateRange();
  if (had_row) {
    PlaceCursorNear(position_);
  } else {
    position_ = first_;
    bof_ = true;
    eof_ = !HasRow();
  }
}

bool TableCore::Seek(const std::vector<TCellValue>& key) {
  Settle();
  const TSortedView::Probe probe = view_.MakeProbe(key);
  const size_t found = view_.LowerBound(probe, first_, last_);
  if (found >= last_ || view_.Compare(found, probe) != 0) return false;
  position_ = found;
  eof_ = bof_ = false;
  return true;
}

bool TableCore::FindKey(const TVariantArray& values) {
  CheckActive();
  CheckBrowseMode();
  RequireIndex(values.size());
  if (values.empty()) {
    throw EDatabaseError(
        fmt::format("A busca por chave no conjunto de dados '{}' precisa de ao menos um valor.",
                    DisplayName()));
  }
  KeyCells(values, key_scratch_);
  return Seek(key_scratch_);
}

void TableCore::EditKey() {
  CheckActive();
  CheckBrowseMode();
  RequireIndex(0);
  key_buffer_ = NullRow(store_.ColumnCount());
  state_ = TDataSetState::dsSetKey;
}

bool TableCore::GotoKey() {
  CheckActive();
  CheckBrowseMode();
  RequireIndex(0);
  key_scratch_.clear();
  for (const int column : view_.Fields()) key_scratch_.push_back(key_buffer_[column]);
  return Seek(key_scratch_);
}

// ---------------------------------------------------------------------------------------------
// Bulk loading

void TableCore::BeginBulk() {
  CheckActive();
  CheckBrowseMode();
}

void TableCore::AppendBulk(std::span<const TCellValue> row) {
  CheckActive();
  if (static_cast<int>(row.size()) != store_.ColumnCount()) {
    throw EDatabaseError(
        fmt::format("A linha tem {} valores, mas o conjunto de dados '{}' tem {} "
                    "campos.",
                    row.size(), DisplayName(), store_.ColumnCount()));
  }
  store_.AppendRow(row);
}

void TableCore::EndBulk() {
  CheckActive();
  CheckBrowseMode();
  store_.ShrinkToFit();
  if (range_.Active || view_.Fields().empty()) {
    order_pending_ = false;
    view_.Rebuild();
    EvaluateRange();
    position_ = first_;
    bof_ = true;
    eof_ = !HasRow();
    return;
  }
  DeferOrder(std::nullopt);
}

}  // namespace nrw
