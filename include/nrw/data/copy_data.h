// CopyDataCDS: appends every row of the source to the destination, column by column of the
// same name (case-insensitive); destination columns the source lacks stay null.
#pragma once

#include "nrw/data/dataset.h"
#include "nrw/rtl/export.h"

namespace nrw {

NRW_API void CopyDataCDS(TDataSet& source, TDataSet& destination);

}  // namespace nrw
