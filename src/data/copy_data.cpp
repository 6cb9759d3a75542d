#include "nrw/data/copy_data.h"

#include <vector>

#include "data/table_core.h"

namespace nrw {

namespace {

// For each destination column, the source column of the same name, or -1.
std::vector<int> MatchColumns(const TableCore& source, const TableCore& destination) {
  std::vector<int> match(static_cast<size_t>(destination.ColumnCount()), -1);
  for (int c = 0; c < destination.ColumnCount(); ++c) {
    match[static_cast<size_t>(c)] = source.FindColumn(destination.Store().ColumnAt(c).Name);
  }
  return match;
}

}  // namespace

// The source is read in its current order and range without moving its cursor; the rows go to
// the destination in one bulk load, so its index is sorted once and its cursor ends on its first
// row. A pending edit of either table is posted first, as moving its cursor would.
void CopyDataCDS(TDataSet& source, TDataSet& destination) {
  TableCore& from = source.Core();
  TableCore& to = destination.Core();
  from.CheckActive();
  from.CheckBrowseMode();
  to.BeginBulk();
  const std::vector<int> match = MatchColumns(from, to);
  const TColumnStore& store = from.Store();
  std::vector<TCellValue> row(match.size());
  const size_t begin = from.RangeBegin();
  const size_t end = from.RangeEnd();
  int copied = 0;
  try {
    for (size_t position = begin; position < end; ++position) {
      const uint32_t source_row = from.RowAt(position);
      for (size_t c = 0; c < match.size(); ++c) {
        row[c] = match[c] < 0
                     ? TCellValue{}
                     : CellFromCell(store.Get(match[c], source_row), store.ColumnAt(match[c]).Type,
                                    to.Context(static_cast<int>(c)));
      }
      to.AppendBulk(row);
      ++copied;
    }
  } catch (...) {
    // The rows copied before the failing value stay, in their places.
    to.EndBulk();
    to.CountChanges(copied);
    throw;
  }
  to.EndBulk();
  to.CountChanges(copied);
}

}  // namespace nrw
