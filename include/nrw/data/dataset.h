// TDataSet and TField: the dataset layer every table kind shares.
//
// A dataset is one typed in-memory table (the table core of src/data) with a cursor. Columns are
// typed, nullable and found by name without regard to case. Rows keep their storage order; the
// index field names ("NAME;CODE;NUMBER") give a stable sorted view over them, and ranges
// and key searches run on that view by binary search. At the end of data the fields keep the
// last row's values.
//
// Errors: EDatabaseError for structural misuse (missing field, closed dataset, wrong state),
// naming the field and the dataset; EConvertError for a value that does not convert.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nrw/data/component.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/export.h"
#include "nrw/rtl/variant.h"

namespace nrw {

class TDataSet;
class TableCore;

enum class TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,  // 16-bit signed: a value outside -32768..32767 raises EConvertError
  ftInteger,   // 32-bit signed
  ftLargeint,  // 64-bit signed
  ftFloat,     // Double
  ftDate,
  ftDateTime,
  ftBoolean,
};

NRW_API std::string_view FieldTypeName(TFieldType type);

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey };

struct NRW_API TFieldDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftString;
  int Size = 0;
  bool Required = false;
};

class NRW_API TFieldDefs {
 public:
  TFieldDef& Add(std::string name, TFieldType type, int size = 0, bool required = false);
  void Assign(const TFieldDefs& source);  // a copy of another table's definitions
  void Clear() { defs_.clear(); }
  int Count() const { return static_cast<int>(defs_.size()); }
  const TFieldDef& operator[](int index) const { return defs_.at(index); }
  int IndexOf(std::string_view name) const;  // -1 when absent
  auto begin() const { return defs_.begin(); }
  auto end() const { return defs_.end(); }

 private:
  std::vector<TFieldDef> defs_;
};

// A column of a dataset, bound to its current row (or to the edit or key buffer while the
// dataset edits or enters a key). Field objects live as long as their dataset's structure.
class NRW_API TField : public TObject {
 public:
  TField(TDataSet& dataset, int index);

  const std::string& FieldName() const;
  TFieldType DataType() const;
  int Index() const { return index_; }
  TDataSet& DataSet() const { return *dataset_; }

  bool IsNull() const;
  // Integer in decimal; Float as the shortest text that reads back the same (18.5 -> "18,5");
  // Date in the short date format; DateTime with the time when it has one; null as "".
  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  Variant Value() const;  // carries the column's kind; null as a null Variant

  // Writes need the dataset in edit, insert or key state (EDatabaseError otherwise). The value
  // is converted to the column's kind (EConvertError naming value, field and dataset).
  void SetAsString(std::string_view value);
  void SetAsInteger(int32_t value);
  void SetAsLargeInt(int64_t value);
  void SetAsFloat(double value);
  void SetAsBoolean(bool value);
  void SetAsDateTime(TDateTime value);
  void SetValue(const Variant& value);
  void Clear();

 private:
  TDataSet* dataset_;
  int index_;
};

class NRW_API TDataSet : public TComponent {
 public:
  explicit TDataSet(std::string name = {});
  ~TDataSet() override;

  // Structure. CreateDataSet builds the fields from FieldDefs and opens the dataset empty.
  TFieldDefs& FieldDefs() { return field_defs_; }
  const TFieldDefs& FieldDefs() const { return field_defs_; }
  void CreateDataSet();
  void Close();  // drops rows and fields
  bool Active() const;

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField& Fields(int index) const;                   // EDatabaseError when out of range
  TField& FieldByName(std::string_view name) const;  // EDatabaseError naming field and dataset
  TField* FindField(std::string_view name) const;    // nullptr when absent

  // Cursor over the current index, within the current range.
  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const;
  bool Bof() const;
  bool IsEmpty() const;     // no row in the current range
  int RecordCount() const;  // rows in the current range
  int RecNo() const;        // 1-based position in the current range; 0 when empty

  // Editing. A posted row takes its place in the current index.
  TDataSetState State() const;
  void Edit();
  void Append();
  void Insert();
  void Post();  // no-op in browse state
  void Cancel();
  void Delete();
  void EmptyDataSet();  // removes every row, keeps fields and index
  // Rows posted, deleted or copied in since the table was created or its change log merged.
  int ChangeCount() const;

  // "A;B;C", case-insensitive; the empty text is storage order. Sorting is stable (equal keys
  // keep storage order) and the cursor stays on its row where possible.
  const std::string& IndexFieldNames() const;
  void SetIndexFieldNames(std::string_view names);

  // Fast bulk access for loaders and the core (see record_loader.h).
  TableCore& Core() const { return *core_; }

 protected:
  // Ranges and keys on the leading index fields; the kinds expose them under their own names.
  // A key list longer than the index, or a value that does not convert to its column's kind,
  // raises. After SetRange the cursor stands on the range's first row (empty: at the end).
  void SetRangeImpl(const TVariantArray& start, const TVariantArray& end, bool start_exclusive,
                    bool end_exclusive);
  void CancelRangeImpl();
  bool FindKeyImpl(const TVariantArray& values);  // exact, within the range; found row current
  void EditKeyImpl();                             // field writes go to the key buffer
  bool GotoKeyImpl();                             // FindKey with the key buffer's values
  void MergeChangeLogImpl();

 private:
  friend class TField;
  TFieldDefs field_defs_;
  std::unique_ptr<TableCore> core_;
  std::vector<std::unique_ptr<TField>> fields_;
};

}  // namespace nrw
