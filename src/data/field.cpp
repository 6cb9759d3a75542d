// TField and the names of the field kinds.
#include "data/cell_value.h"
#include "data/table_core.h"
#include "nrw/data/dataset.h"

namespace nrw {

std::string_view FieldTypeName(TFieldType type) {
  switch (type) {
    case TFieldType::ftString:
      return "String";
    case TFieldType::ftSmallint:
      return "SmallInt";
    case TFieldType::ftInteger:
      return "Integer";
    case TFieldType::ftLargeint:
      return "LargeInt";
    case TFieldType::ftFloat:
      return "Float";
    case TFieldType::ftDate:
      return "Date";
    case TFieldType::ftDateTime:
      return "DateTime";
    case TFieldType::ftBoolean:
      return "Boolean";
    case TFieldType::ftUnknown:
      break;
  }
  return "Unknown";
}

TField::TField(TDataSet& dataset, int index) : dataset_(&dataset), index_(index) {}

const std::string& TField::FieldName() const {
  return dataset_->Core().Store().ColumnAt(index_).Name;
}

TFieldType TField::DataType() const {
  return dataset_->Core().Store().ColumnAt(index_).Type;
}

bool TField::IsNull() const {
  return dataset_->Core().Read(index_).IsNull();
}

std::string TField::AsString() const {
  const TableCore& core = dataset_->Core();
  return CellAsString(core.Read(index_), core.Context(index_));
}

int32_t TField::AsInteger() const {
  const TableCore& core = dataset_->Core();
  return CellAsInteger(core.Read(index_), core.Context(index_));
}

int64_t TField::AsLargeInt() const {
  const TableCore& core = dataset_->Core();
  return CellAsLargeInt(core.Read(index_), core.Context(index_));
}

double TField::AsFloat() const {
  const TableCore& core = dataset_->Core();
  return CellAsFloat(core.Read(index_), core.Context(index_));
}

bool TField::AsBoolean() const {
  const TableCore& core = dataset_->Core();
  return CellAsBoolean(core.Read(index_), core.Context(index_));
}

TDateTime TField::AsDateTime() const {
  const TableCore& core = dataset_->Core();
  return CellAsDateTime(core.Read(index_), core.Context(index_));
}

Variant TField::Value() const {
  const TableCore& core = dataset_->Core();
  return CellAsVariant(core.Read(index_), core.Context(index_));
}

namespace {

// The state is checked before the value is converted: writing to a table that is not being
// edited is the error to report, whatever the value.
template <class T, class Convert>
void WriteField(TDataSet& dataset, int index, const T& value, Convert convert) {
  TableCore& core = dataset.Core();
  core.CheckWritable(index);
  core.Write(index, convert(value, core.Context(index)));
}

}  // namespace

void TField::SetAsString(std::string_view value) {
  WriteField(*dataset_, index_, value, CellFromString);
}
void TField::SetAsInteger(int32_t value) {
  WriteField(*dataset_, index_, value, CellFromInteger);
}
void TField::SetAsLargeInt(int64_t value) {
  WriteField(*dataset_, index_, value, CellFromInteger);
}
void TField::SetAsFloat(double value) {
  WriteField(*dataset_, index_, value, CellFromFloat);
}
void TField::SetAsBoolean(bool value) {
  WriteField(*dataset_, index_, value, CellFromBoolean);
}
void TField::SetAsDateTime(TDateTime value) {
  WriteField(*dataset_, index_, value, CellFromDateTime);
}
void TField::SetValue(const Variant& value) {
  WriteField(*dataset_, index_, value, CellFromVariant);
}

void TField::Clear() {
  dataset_->Core().Write(index_, TCellValue{});
}

}  // namespace nrw
