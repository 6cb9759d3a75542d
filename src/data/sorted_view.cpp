#include "data/sorted_view.h"

#include <algorithm>

namespace nrw {

TSortedView::Entry TSortedView::EntryOf(uint32_t row) const {
  Entry entry;
  entry.Row = row;
  if (fields_.empty()) return entry;
  TKeyEncoder encoder;
  for (const int column : fields_) {
    store_.Encode(column, row, encoder);
    if (encoder.Truncated()) break;
  }
  entry.SetKey(encoder.Prefix());
  return entry;
}

inline bool TSortedView::Less(const Entry& a, const Entry& b) const {
  if (a.KeyHi != b.KeyHi) return a.KeyHi < b.KeyHi;
  if (a.KeyLo != b.KeyLo) return a.KeyLo < b.KeyLo;
  if (a.Key().Truncated()) {
    for (const int column : fields_) {
      const int c = store_.CompareRows(column, a.Row, b.Row);
      if (c != 0) return c < 0;
    }
  }
  return a.Row < b.Row;
}

void TSortedView::Rebuild() {
  fences_valid_ = false;
  if (fields_.empty()) {
    Clear();
    return;
  }
  const uint32_t rows = store_.RowCount();
  entries_.resize(rows);
  for (uint32_t row = 0; row < rows; ++row) entries_[row] = EntryOf(row);
  const auto less = [this](const Entry& a, const Entry& b) { return Less(a, b); };
  if (!std::is_sorted(entries_.begin(), entries_.end(), less)) {
    std::sort(entries_.begin(), entries_.end(), less);
  }
}

size_t TSortedView::PositionOfRow(uint32_t row) const {
  if (fields_.empty()) return row < store_.RowCount() ? row : Size();
  const Entry entry = EntryOf(row);
  const auto less = [this](const Entry& a, const Entry& b) { return Less(a, b); };
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), entry, less);
  if (found != entries_.end() && found->Row == row) {
    return static_cast<size_t>(found - entries_.begin());
  }
  // The row's values changed without a Reposition: find it the slow way.
  const auto scanned = std::find_if(entries_.begin(), entries_.end(),
                                    [row](const Entry& e) { return e.Row == row; });
  return static_cast<size_t>(scanned - entries_.begin());
}

size_t TSortedView::Insert(uint32_t row) {
  fences_valid_ = false;
  if (fields_.empty()) return row;
  const Entry entry = EntryOf(row);
  const auto less = [this](const Entry& a, const Entry& b) { return Less(a, b); };
  const auto place = std::lower_bound(entries_.begin(), entries_.end(), entry, less);
  const auto position = static_cast<size_t>(place - entries_.begin());
  entries_.insert(place, entry);
  return position;
}

void TSortedView::Erase(size_t position) {
  fences_valid_ = false;
  if (fields_.empty()) return;  // the store's own erase moves the later rows up
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
}

size_t TSortedView::Reposition(size_t position) {
  if (fields_.empty()) return position;
  const Entry entry = EntryOf(entries_[position].Row);
  const bool after_previous = position == 0 || Less(entries_[position - 1], entry);
  const bool before_next = position + 1 == entries_.size() || Less(entry, entries_[position + 1]);
  if (after_previous && before_next) {
    entries_[position] = entry;
    fences_valid_ = false;
    return position;
  }
  Erase(position);
  return Insert(entry.Row);
}

void TSortedView::ShiftRows(uint32_t from, int delta) {
  fences_valid_ = false;
  if (fields_.empty()) return;
  for (Entry& entry : entries_) {
    if (entry.Row >= from) {
      entry.Row = static_cast<uint32_t>(static_cast<int64_t>(entry.Row) + delta);
    }
  }
}

TSortedView::Probe TSortedView::MakeProbe(const std::vector<TCellValue>& values) const {
  TKeyEncoder encoder;
  for (size_t i = 0; i < values.size() && i < fields_.size(); ++i) {
    encoder.Add(store_.ColumnAt(fields_[i]).Type, RefOf(values[i]));
  }
  return Probe{TKeyProbe::From(encoder), &values};
}

int TSortedView::CompareFullKey(uint32_t row, const std::vector<TCellValue>& values) const {
  for (size_t i = 0; i < values.size() && i < fields_.size(); ++i) {
    const int c = store_.CompareRow(fields_[i], row, values[i]);
    if (c != 0) return c;
  }
  return 0;
}

inline int TSortedView::CompareKeyAt(TKeyPrefix key, size_t position, const Probe& probe) const {
  const int c = probe.Bits.Compare(key);
  if (c != 0 || probe.Bits.Exact) return c;
  return CompareFullKey(entries_[position].Row, *probe.Values);
}

int TSortedView::Compare(size_t position, const Probe& probe) const {
  return CompareKeyAt(entries_[position].Key(), position, probe);
}

namespace {

// Positions of [first, last) where `before` holds come first; returns the first where it does
// not. A branch-free halving that asks the memory for both halves' next middles while it decides,
// so that a search over a large array waits for one cache miss at a time, not one after another.
template <class T, class Before>
size_t PartitionPoint(const T* items, size_t first, size_t last, Before before) {
  if (first >= last) return first;
  size_t base = first;
  size_t length = last - first;
  while (length > 1) {
    const size_t half = length / 2;
    const size_t next_half = (length - half) / 2;
    __builtin_prefetch(items + base + next_half);
    __builtin_prefetch(items + base + half + next_half);
    base = before(base + half) ? base + half : base;
    length -= half;
  }
  return base + (before(base) ? 1 : 0);
}

}  // namespace

void TSortedView::EnsureFences() const {
  if (fences_valid_) return;
  fences_.clear();
  fences_.reserve(entries_.size() / kFenceStep + 1);
  for (size_t i = 0; i < entries_.size(); i += kFenceStep) fences_.push_back(entries_[i].Key());
  fences_valid_ = true;
}

// The first position of [first, last) whose leading fields compare >= `threshold` with the key:
// threshold 0 gives the lower bound, 1 the upper bound. Over a large view the fences (every
// kFenceStep-th key, a small array that stays in the cache) narrow the search to one block, whose
// cache lines are then fetched together; the answer over the whole view, clamped, is the answer
// within [first, last), since the entries before it form a prefix of the view.
size_t TSortedView::Search(const Probe& probe, int threshold, size_t first, size_t last) const {
  const auto before = [&](size_t position) {
    return CompareKeyAt(entries_[position].Key(), position, probe) < threshold;
  };
  if (first >= last) return first;
  if (last - first < kFencedSize) return PartitionPoint(entries_.data(), first, last, before);
  EnsureFences();
  const size_t fence = PartitionPoint(fences_.data(), 0, fences_.size(), [&](size_t f) {
    return CompareKeyAt(fences_[f], f * kFenceStep, probe) < threshold;
  });
  if (fence == 0) return first;
  const size_t block_first = (fence - 1) * kFenceStep + 1;
  const size_t block_last = std::min(fence * kFenceStep, entries_.size());
  const char* line = reinterpret_cast<const char*>(entries_.data() + block_first);
  const char* end = reinterpret_cast<const char*>(entries_.data() + block_last);
  for (; line < end; line += 64) __builtin_prefetch(line);
  return std::clamp(PartitionPoint(entries_.data(), block_first, block_last, before), first, last);
}

// The same answer found by doubling steps from `first`: a few probes of nearby entries when the
// answer is close, as the end of a short range is to its start.
size_t TSortedView::SearchNear(const Probe& probe, int threshold, size_t first, size_t last) const {
  const auto before = [&](size_t position) {
    return CompareKeyAt(entries_[position].Key(), position, probe) < threshold;
  };
  if (first >= last || !before(first)) return first;
  size_t known = first;  // before(known) holds
  size_t step = 1;
  while (step < last - known && before(known + step)) {
    known += step;
    step *= 2;
  }
  return Search(probe, threshold, known + 1, std::min(known + step, last));
}

size_t TSortedView::LowerBound(const Probe& probe, size_t first, size_t last) const {
  return Search(probe, 0, first, last);
}

size_t TSortedView::UpperBound(const Probe& probe, size_t first, size_t last) const {
  return Search(probe, 1, first, last);
}

size_t TSortedView::LowerBoundNear(const Probe& probe, size_t first, size_t last) const {
  return SearchNear(probe, 0, first, last);
}

size_t TSortedView::UpperBoundNear(const Probe& probe, size_t first, size_t last) const {
  return SearchNear(probe, 1, first, last);
}

}  // namespace nrw
