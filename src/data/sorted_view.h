// TSortedView: the rows of a column store in the order of the index fields, as a permutation of
// row numbers. Each entry carries the row's key prefix (index_key.h) next to its row number, so
// that sorting and binary search read one contiguous array and visit the columns only to break
// ties between truncated prefixes. An entry takes 20 bytes (no padding after the row number): a
// million-row table's view is 20 MB.
//
// Order: the index fields one after the other (CompareCells: nulls first, numbers by value, text
// by bytes), then storage order, which makes the order stable and every entry's place unique.
// With no index fields the view is storage order and holds no entries: a position is the row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/column_store.h"
#include "data/huge_page_allocator.h"
#include "data/index_key.h"

namespace nrw {

class TSortedView {
 public:
  explicit TSortedView(const TColumnStore& store) : store_(store) {}

  void SetFields(std::vector<int> columns) { fields_ = std::move(columns); }
  const std::vector<int>& Fields() const { return fields_; }

  // Sorts every row of the store: O(n log n), O(n) when the rows are already in order.
  void Rebuild();
  // Forgets the entries and gives their memory back.
  void Clear() {
    THugeVector<Entry>().swap(entries_);
    fences_valid_ = false;
  }

  // In storage order every row of the store is in the view, also one appended since.
  size_t Size() const { return fields_.empty() ? store_.RowCount() : entries_.size(); }
  uint32_t RowAt(size_t position) const {
    return fields_.empty() ? static_cast<uint32_t>(position) : entries_[position].Row;
  }

  // The place of a row of the store (O(log n)); Size() when it is not in the view.
  size_t PositionOfRow(uint32_t row) const;
  // Places a row that is in the store but not in the view yet; returns its position.
  size_t Insert(uint32_t row);
  void Erase(size_t position);
  // The row at this position changed its values: moves it to its place; returns the new one.
  size_t Reposition(size_t position);
  // Storage positions moved: every row number >= `from` changes by `delta`.
  void ShiftRows(uint32_t from, int delta);

  // A key of the leading `values.size()` index fields, in the columns' kinds.
  struct Probe {
    TKeyProbe Bits;
    const std::vector<TCellValue>* Values = nullptr;
  };
  Probe MakeProbe(const std::vector<TCellValue>& values) const;
  // -1, 0, 1: the leading fields of the row at `position` against the key.
  int Compare(size_t position, const Probe& probe) const;
  // First position in [first, last) whose leading fields are >= (LowerBound) or > (UpperBound)
  // the key.
  size_t LowerBound(const Probe& probe, size_t first, size_t last) const;
  size_t UpperBound(const Probe& probe, size_t first, size_t last) const;
  // The same, quicker when the answer lies close to `first` (the end of a short range).
  size_t LowerBoundNear(const Probe& probe, size_t first, size_t last) const;
  size_t UpperBoundNear(const Probe& probe, size_t first, size_t last) const;

 private:
  // The key's halves are members of their own rather than a TKeyPrefix: a TKeyPrefix object
  // needs 8-byte alignment, which an entry at a 4-byte boundary does not give it.
#pragma pack(push, 4)
  struct Entry {
    uint64_t KeyHi = 0;
    uint64_t KeyLo = 0;
    uint32_t Row = 0;
    TKeyPrefix Key() const { return {KeyHi, KeyLo}; }
    void SetKey(const TKeyPrefix& key) {
      KeyHi = key.Hi;
      KeyLo = key.Lo;
    }
  };
#pragma pack(pop)
  static_assert(sizeof(Entry) == 20);

  Entry EntryOf(uint32_t row) const;
  bool Less(const Entry& a, const Entry& b) const;
  int CompareFullKey(uint32_t row, const std::vector<TCellValue>& values) const;
  int CompareKeyAt(TKeyPrefix key, size_t position, const Probe& probe) const;
  void EnsureFences() const;
  size_t Search(const Probe& probe, int threshold, size_t first, size_t last) const;
  size_t SearchNear(const Probe& probe, int threshold, size_t first, size_t last) const;

  static constexpr size_t kFenceStep = 64;     // entries per block
  static constexpr size_t kFencedSize = 4096;  // smaller searches go straight to the entries

  const TColumnStore& store_;
  std::vector<int> fields_;
  THugeVector<Entry> entries_;
  mutable std::vector<TKeyPrefix> fences_;  // the keys of entries_[0], entries_[kFenceStep], ...
  mutable bool fences_valid_ = false;
};

}  // namespace nrw
