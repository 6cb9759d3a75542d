#include "nrw/data/client_dataset_mem.h"

namespace nrw {

TnClientDataSetMem::~TnClientDataSetMem() = default;

TnClientDataSetMem& CDSM(TComponent* component) {
  return CheckedCast<TnClientDataSetMem>(component, "TnClientDataSetMem");
}

}  // namespace nrw
