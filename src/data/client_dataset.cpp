#include "nrw/data/client_dataset.h"

namespace nrw {

TnClientDataSet::~TnClientDataSet() = default;

}  // namespace nrw
