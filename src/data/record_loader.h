// TRecordLoader: appends many rows to a dataset without the edit/post cycle; the current index
// is rebuilt once when the loader finishes (or is destroyed). For SQL results and providers.
// The values go straight into the table's columns as they are set; a row whose values were set
// but not posted is dropped by Finish.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "data/cell_value.h"
#include "data/column_store.h"
#include "nrw/data/dataset.h"

namespace nrw {

class TRecordLoader {
 public:
  explicit TRecordLoader(TDataSet& dataset);  // the dataset must be active
  ~TRecordLoader();
  TRecordLoader(const TRecordLoader&) = delete;
  TRecordLoader& operator=(const TRecordLoader&) = delete;

  // Values of the row being built, by column position; unset columns are null. Each value is
  // converted to the column's kind as TField's setters do.
  void SetNull(int column);
  void SetInteger(int column, int64_t value);
  void SetFloat(int column, double value);
  void SetString(int column, std::string_view value);
  void SetDateTime(int column, TDateTime value);
  void SetBoolean(int column, bool value);
  void SetValue(int column, const Variant& value);
  void Post();    // appends the row being built
  void Finish();  // rebuilds the index and moves to the first row; idempotent
  // Moves the rows another loader posted (of a dataset of the same fields) after the rows of
  // this one, as if they had been posted here; that dataset is left empty. A row being built in
  // either is dropped.
  void Append(TRecordLoader& other);

 private:
  void Put(int column, const TCellValue& value);
  TCellContext Context(int column) const;

  TDataSet& dataset_;
  TColumnStore& store_;
  bool finished_ = false;
};

}  // namespace nrw
