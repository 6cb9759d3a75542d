#include "nrw/data/fd_mem_table.h"

namespace nrw {

TnFDMemTable::~TnFDMemTable() = default;

TnFDMemTable& FDTSQLite(TComponent* component) {
  return CheckedCast<TnFDMemTable>(component, "TnFDMemTable");
}

}  // namespace nrw
