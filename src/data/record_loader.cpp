#include "data/record_loader.h"

#include <fmt/format.h>

#include <cstdint>

#include "data/table_core.h"
#include "nrw/rtl/exceptions.h"

namespace nrw {

TRecordLoader::TRecordLoader(TDataSet& dataset)
    : dataset_(dataset), store_(dataset.Core().AppendingStore()) {
  dataset_.Core().BeginBulk();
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
  if (column < 0 || column >= core.ColumnCount()) {
    throw EDatabaseError(
        fmt::format("Coluna {} inexistente no conjunto de dados '{}' ({} "
                    "coluna(s)).",
                    column, core.DisplayName(), core.ColumnCount()));
  }
  return core.Context(column);
}

void TRecordLoader::Put(int column, const TCellValue& value) {
  store_.AppendCell(column, value);
}

void TRecordLoader::SetNull(int column) {
  Context(column);
  store_.AppendNull(column);
}

void TRecordLoader::SetInteger(int column, int64_t value) {
  const TCellContext context = Context(column);
  // The usual pairs go straight in; every other one, and every value out of range, goes
  // through the conversion, which also names the bad value.
  switch (context.Type) {
    case TFieldType::ftLargeint:
      store_.AppendInteger(column, value);
      return;
    case TFieldType::ftInteger:
      if (value >= INT32_MIN && value <= INT32_MAX) {
        store_.AppendInteger(column, value);
        return;
      }
      break;
    case TFieldType::ftFloat:
      store_.AppendReal(column, static_cast<double>(value));
      return;
    default:
      break;
  }
  Put(column, CellFromInteger(value, context));
}

void TRecordLoader::SetFloat(int column, double value) {
  const TCellContext context = Context(column);
  if (context.Type == TFieldType::ftFloat) {
    store_.AppendReal(column, value);
  } else {
    Put(column, CellFromFloat(value, context));
  }
}

void TRecordLoader::SetString(int column, std::string_view value) {
  const TCellContext context = Context(column);
  if (context.Type == TFieldType::ftString) {
    store_.AppendText(column, value);
  } else {
    Put(column, CellFromString(value, context));
  }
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
  dataset_.Core().CheckActive();
  store_.CommitRow();
  finished_ = false;  // rows after a Finish are sorted in by the next one
}

void TRecordLoader::Append(TRecordLoader& other) {
  dataset_.Core().CheckActive();
  store_.DiscardRow();
  other.store_.DiscardRow();
  store_.AppendRowsOf(other.store_);
  other.dataset_.Core().EmptyDataSet();
  finished_ = false;
}

void TRecordLoader::Finish() {
  store_.DiscardRow();
  if (finished_) return;
  finished_ = true;
  dataset_.Core().EndBulk();
}

}  // namespace nrw
