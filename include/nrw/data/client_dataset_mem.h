// TnClientDataSetMem: the host's in-memory client dataset (the provider's named tables, the
// report's temporary tables). Inclusive ranges, key search, key editing.
#pragma once

#include "nrw/data/dataset.h"
#include "nrw/rtl/export.h"

namespace nrw {

class NRW_API TnClientDataSetMem : public TDataSet {
 public:
  explicit TnClientDataSetMem(std::string name = {}) : TDataSet(std::move(name)) {}
  // Defined in the library, so that every module shares one vtable and type_info.
  ~TnClientDataSetMem() override;

  void SetRange(const TVariantArray& start, const TVariantArray& end) {
    SetRangeImpl(start, end, false, false);
  }
  void CancelRange() { CancelRangeImpl(); }
  bool FindKey(const TVariantArray& values) { return FindKeyImpl(values); }
  void EditKey() { EditKeyImpl(); }
  bool GotoKey() { return GotoKeyImpl(); }
  void MergeChangeLog() { MergeChangeLogImpl(); }
};

// The table as an in-memory client dataset; EInvalidCast when it is of another kind or null.
NRW_API TnClientDataSetMem& CDSM(TComponent* component);

}  // namespace nrw
