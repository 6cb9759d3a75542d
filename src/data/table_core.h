// TableCore: the one in-memory table behind every dataset kind.
//
// Storage is column-wise (TColumnStore); the current index is a sorted view over it
// (TSortedView): a permutation of row numbers kept in the order of the index fields, stable
// (equal keys keep storage order), nulls first, text compared by its UTF-8 bytes. Setting new
// index field names sorts once; posts, inserts and deletes keep the view in order by moving one
// entry. A range is a slice [first, last) of the view found by binary search on the leading index
// fields; the cursor is a position in that slice.
//
// Cursor rules, as datasets have them: First sets Bof, Last sets Eof; Next on the last row sets
// Eof and stays there, so the fields keep showing the last row; Prior on the first sets Bof. An
// empty range has no current row: fields read as null, and Bof and Eof are both set.
//
// Editing: Edit copies the current row into a buffer, Append and Insert start an empty one;
// reads show the buffer until Post stores it (the row takes its place in the index and the cursor
// follows it, within the range when the range still holds it) or Cancel drops it. Moving the
// cursor, searching, ranging or re-indexing while a record is being edited posts it when a field
// was written and cancels it otherwise. Insert with no index places the row before the current
// one in storage order; with an index both Insert and Append place it by its key.
//
// Keys: EditKey starts an empty key buffer (field writes and reads go to it) and GotoKey
// searches with the values of every index field in it (unset ones are null). FindKey takes a list
// of leading key values. Key values are converted to their column's kind before comparing, so
// "0007" finds the Integer 7 and the Integer 5102 finds the Float 5102.0.
//
// Changing the index field names to another order cancels the range. The new order (and the one
// of a bulk load) is sorted when something first needs it: a move, a search, a range, an edit or
// a read of a cursor that has no row to follow. Until then the cursor reads the row it stood on,
// so that a table given an order nobody walks (a report's documents in a layout that never looks
// one up) never holds its sorted view. Every operation but State, Active and Cancel raises
// EDatabaseError on a closed table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/cell_value.h"
#include "data/column_store.h"
#include "data/sorted_view.h"
#include "nrw/data/dataset.h"

namespace nrw {

class TableCore {
 public:
  explicit TableCore(const TDataSet& owner);
  TableCore(const TableCore&) = delete;
  TableCore& operator=(const TableCore&) = delete;

  // Structure. Open validates the definitions (names present and unique, kinds known) and the
  // pending index field names before it changes anything.
  void Open(const TFieldDefs& defs);
  void Close();
  bool Active() const { return active_; }
  const TColumnStore& Store() const { return store_; }
  int ColumnCount() const { return store_.ColumnCount(); }
  int FindColumn(std::string_view name) const { return store_.Find(name); }
  TCellContext Context(int column) const;  // inline below: built on every field read
  void CheckActive() const;                // EDatabaseError naming the table when it is closed
  std::string DisplayName() const;

  // Cursor over the current range.
  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const;
  bool Bof() const;
  bool IsEmpty() const;
  int RecordCount() const;
  int RecNo() const;

  // The current record's values: the edit buffer, the key buffer or the current row.
  TCellRef Read(int column) const;       // inline below: every field read comes here
  void CheckWritable(int column) const;  // EDatabaseError unless editing or entering a key
  void Write(int column, TCellValue value);

  // Editing.
  TDataSetState State() const { return active_ ? state_ : TDataSetState::dsInactive; }
  void Edit();
  void Append();
  void Insert();
  void Post();
  void Cancel();
  void Delete();
  void EmptyDataSet();
  void CheckBrowseMode();  // posts a written record, cancels an untouched one, ends key entry
  int ChangeCount() const { return changes_; }
  void MergeChangeLog();

  // Index.
  const std::string& IndexFieldNames() const { return index_names_; }
  void SetIndexFieldNames(std::string_view names);
  const std::vector<int>& IndexColumns() const { return view_.Fields(); }

  // Ranges and keys on the leading index fields.
  void SetRange(const TVariantArray& start, const TVariantArray& end, bool start_exclusive,
                bool end_exclusive);
  void CancelRange();
  bool RangeActive() const { return range_.Active; }
  bool FindKey(const TVariantArray& values);
  void EditKey();
  bool GotoKey();

  // Bulk loading: rows appended without the edit cycle; EndBulk sorts once, applies the range
  // again and moves to the first row.
  void BeginBulk();
  void AppendBulk(std::span<const TCellValue> row);
  // The store whose row being appended a loader fills cell by cell (record_loader.h).
  TColumnStore& AppendingStore() { return store_; }
  void EndBulk();
  void CountChanges(int changes) { changes_ += changes; }

  // The current range as view positions, for readers that walk it without moving the cursor.
  size_t RangeBegin() const {
    Settle();
    return first_;
  }
  size_t RangeEnd() const {
    Settle();
    return last_;
  }
  uint32_t RowAt(size_t position) const {
    Settle();
    return view_.RowAt(position);
  }

 private:
  struct Range {
    bool Active = false;
    std::vector<TCellValue> Start;
    std::vector<TCellValue> End;  // empty with SameEnds: the end is Start
    bool SameEnds = false;
    bool StartExclusive = false;
    bool EndExclusive = false;
  };

  void RequireIndex(size_t key_values) const;
  // Sorts a pending order and puts the cursor on the row it followed.
  void Settle() const;
  // The cursor's row while the order is pending.
  uint32_t PendingRow() const;
  // Makes the order of the current index fields pending, the cursor on `row` (none: the first).
  void DeferOrder(std::optional<uint32_t> row);
  bool HasRow() const { return first_ < last_; }
  std::vector<int> ResolveIndex(std::string_view names, const TFieldDefs* defs = nullptr) const;
  void KeyCells(const TVariantArray& values, std::vector<TCellValue>& cells) const;
  void EvaluateRange();
  void ClearRange();
  void SetEmptyCursor();
  void PlaceCursorNear(size_t position);
  bool Seek(const std::vector<TCellValue>& key);
  void PostEdit();
  void PostInsert();
  void DropBuffer();

  const TDataSet& owner_;
  bool active_ = false;
  TDataSetState state_ = TDataSetState::dsInactive;
  TColumnStore store_;
  mutable TSortedView view_{store_};
  std::string index_names_;
  // The view is not sorted yet (no range is set meanwhile); the cursor stands on pending_row_
  // when pending_has_row_, else on the first row.
  mutable bool order_pending_ = false;
  bool pending_has_row_ = false;
  uint32_t pending_row_ = 0;

  Range range_;
  size_t first_ = 0;  // the range: view positions [first_, last_)
  size_t last_ = 0;
  mutable size_t position_ = 0;
  bool eof_ = true;
  bool bof_ = true;

  std::vector<TCellValue> buffer_;
  bool modified_ = false;
  bool insert_in_storage_order_ = false;
  uint32_t insert_before_row_ = 0;
  std::vector<TCellValue> key_buffer_;
  std::vector<TCellValue> key_scratch_;  // the key of a search, reused
  std::vector<TCellValue> spare_start_;  // a range's keys being converted
  std::vector<TCellValue> spare_end_;

  int changes_ = 0;
};

inline TCellContext TableCore::Context(int column) const {
  const TColumnStore::Column& c = store_.ColumnAt(column);
  return TCellContext{c.Type, c.Name, &owner_};
}

inline TCellRef TableCore::Read(int column) const {
  if (!active_) CheckActive();
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      return RefOf(buffer_[column]);
    case TDataSetState::dsSetKey:
      return RefOf(key_buffer_[column]);
    default:
      break;
  }
  if (!HasRow()) return TCellRef::Null();
  if (order_pending_) return store_.Get(column, PendingRow());
  return store_.Get(column, view_.RowAt(position_));
}

}  // namespace nrw
