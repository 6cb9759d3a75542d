#include "nrw/data/dataset.h"

#include <fmt/format.h>

#include "data/table_core.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/fault_points.h"
#include "nrw/rtl/text.h"

namespace nrw {

// ---------------------------------------------------------------------------------------------
// TFieldDefs

TFieldDef& TFieldDefs::Add(std::string name, TFieldType type, int size, bool required) {
  TFieldDef& def = defs_.emplace_back();
  def.Name = std::move(name);
  def.DataType = type;
  def.Size = size;
  def.Required = required;
  return def;
}

void TFieldDefs::Assign(const TFieldDefs& source) {
  if (&source != this) defs_ = source.defs_;
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < defs_.size(); ++i) {
    if (SameText(defs_[i].Name, name)) return static_cast<int>(i);
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet(std::string name)
    : TComponent(std::move(name)), core_(std::make_unique<TableCore>(*this)) {}

TDataSet::~TDataSet() = default;

void TDataSet::CreateDataSet() {
  if (core_->Active() && core_->Store().SameStructure(field_defs_)) {
    // The same structure again: the field objects stay valid, only the rows go.
    core_->EmptyDataSet();
    core_->MergeChangeLog();
    return;
  }
  core_->Open(field_defs_);
  fields_.clear();
  fields_.reserve(static_cast<size_t>(core_->ColumnCount()));
  for (int i = 0; i < core_->ColumnCount(); ++i) {
    fields_.push_back(std::make_unique<TField>(*this, i));
  }
}

void TDataSet::Close() {
  fields_.clear();
  core_->Close();
}

bool TDataSet::Active() const {
  return core_->Active();
}

TField& TDataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) {
    throw EDatabaseError(
        fmt::format("Índice de campo {} fora da faixa no conjunto de dados '{}' "
                    "({} campo(s)).",
                    index, core_->DisplayName(), FieldCount()));
  }
  return *fields_[static_cast<size_t>(index)];
}

TField* TDataSet::FindField(std::string_view name) const {
  if (!core_->Active()) return nullptr;
  const int index = core_->FindColumn(name);
  return index < 0 ? nullptr : fields_[static_cast<size_t>(index)].get();
}

TField& TDataSet::FieldByName(std::string_view name) const {
  if (TField* field = FindField(name)) return *field;
  throw EDatabaseError(fmt::format("Campo '{}' não encontrado no conjunto de dados '{}'.", name,
                                   core_->DisplayName()));
}

void TDataSet::First() {
  core_->First();
}
void TDataSet::Last() {
  core_->Last();
}
void TDataSet::Next() {
  core_->Next();
}
void TDataSet::Prior() {
  core_->Prior();
}
bool TDataSet::Eof() const {
  return core_->Eof();
}
bool TDataSet::Bof() const {
  return core_->Bof();
}
bool TDataSet::IsEmpty() const {
  return core_->IsEmpty();
}
int TDataSet::RecordCount() const {
  return core_->RecordCount();
}
int TDataSet::RecNo() const {
  return core_->RecNo();
}

TDataSetState TDataSet::State() const {
  return core_->State();
}
void TDataSet::Edit() {
  core_->Edit();
}
void TDataSet::Append() {
  core_->Append();
}
void TDataSet::Insert() {
  core_->Insert();
}
void TDataSet::Post() {
  if (FaultInjected(TFaultSite::DataSetPost)) {
    throw EDatabaseError(FaultMessage(TFaultSite::DataSetPost));
  }
  core_->Post();
}
void TDataSet::Cancel() {
  core_->Cancel();
}
void TDataSet::Delete() {
  core_->Delete();
}
void TDataSet::EmptyDataSet() {
  core_->EmptyDataSet();
}
int TDataSet::ChangeCount() const {
  return core_->ChangeCount();
}

const std::string& TDataSet::IndexFieldNames() const {
  return core_->IndexFieldNames();
}
void TDataSet::SetIndexFieldNames(std::string_view names) {
  core_->SetIndexFieldNames(names);
}

void TDataSet::SetRangeImpl(const TVariantArray& start, const TVariantArray& end,
                            bool start_exclusive, bool end_exclusive) {
  core_->SetRange(start, end, start_exclusive, end_exclusive);
}
void TDataSet::CancelRangeImpl() {
  core_->CancelRange();
}
bool TDataSet::FindKeyImpl(const TVariantArray& values) {
  return core_->FindKey(values);
}
void TDataSet::EditKeyImpl() {
  core_->EditKey();
}
bool TDataSet::GotoKeyImpl() {
  return core_->GotoKey();
}
void TDataSet::MergeChangeLogImpl() {
  core_->MergeChangeLog();
}

}  // namespace nrw
