// TnFDMemTable: the FireDAC kind of in-memory table, with exclusive-end flags on its ranges.
#pragma once

#include "nrw/data/dataset.h"
#include "nrw/rtl/export.h"

namespace nrw {

class NRW_API TnFDMemTable : public TDataSet {
 public:
  explicit TnFDMemTable(std::string name = {}) : TDataSet(std::move(name)) {}
  // Defined in the library, so that every module shares one vtable and type_info.
  ~TnFDMemTable() override;

  void SetRange(const TVariantArray& start, const TVariantArray& end, bool start_exclusive,
                bool end_exclusive) {
    SetRangeImpl(start, end, start_exclusive, end_exclusive);
  }
  void CancelRange() { CancelRangeImpl(); }
  bool FindKey(const TVariantArray& values) { return FindKeyImpl(values); }
};

// The table as a FireDAC dataset; EInvalidCast when it is of another kind or null.
NRW_API TnFDMemTable& FDTSQLite(TComponent* component);

}  // namespace nrw
