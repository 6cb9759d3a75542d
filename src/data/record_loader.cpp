#include "data/record_loader.h"

#include <fmt/format.h>

#include "data/table_core.h"
#include "host/exceptions.h"

namespace nrw {

TRecordLoader::TRecordLoader(TDataSet& dataset) : dataset_(dataset) {
  TableCore& core = dataset_.Core();
  core.BeginBulk();
  row_.resize(static_cast<size_t>(core.ColumnCount()));
}

TRecordLoader::~TRecordLoader() {
  // A destructor must not throw; a caller that wants the error calls Finish itself.
  try {
    Finish();
  } catch (...) {
  }
}

TCellContext TRecordLoader::Context(int column) const {
  const TableCore& core = dataset_.Core();
  if (column < 0 || column >= core.ColumnCount() || static_cast<size_t>(column) >= row_.size()) {
    throw EDatabaseError(
        fmt::format("Coluna {} inexistente no conjunto de dados '{}' ({} "
                    "coluna(s)).",
                    column, core.DisplayName(), row_.size()));
  }
  return core.Context(column);
}

void TRecordLoader::Put(int column, TCellValue value) {
  row_[static_cast<size_t>(column)] = std::move(value);
}

void TRecordLoader::SetNull(int column) {
  Context(column);
  Put(column, TCellValue{});
}

void TRecordLoader::SetInteger(int column, int64_t value) {
  Put(column, CellFromInteger(value, Context(column)));
}

void TRecordLoader::SetFloat(int column, double value) {
  Put(column, CellFromFloat(value, Context(column)));
}

void TRecordLoader::SetString(int column, std::string_view value) {
  Put(column, CellFromString(value, Context(column)));
}

void TRecordLoader::SetDateTime(int column, TDateTime value) {
  Put(column, CellFromDateTime(value, Context(column)));
}

void TRecordLoader::SetBoolean(int column, bool value) {
  Put(column, CellFromBoolean(value, Context(column)));
}

void TRecordLoader::SetValue(int column, const Variant& value) {
  Put(column, CellFromVariant(value, Context(column)));
}

void TRecordLoader::Post() {
  dataset_.Core().AppendBulk(row_);
  for (TCellValue& value : row_) value = TCellValue{};
  finished_ = false;  // rows after a Finish are sorted in by the next one
}

void TRecordLoader::Finish() {
  if (finished_) return;
  finished_ = true;
  dataset_.Core().EndBulk();
}

}  // namespace nrw
