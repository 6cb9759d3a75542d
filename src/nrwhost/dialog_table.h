// The listing of a dialog's fields: one line per field with its name, value, enabled and
// required states ("sim"/"não"), in columns under a heading, in the dialog's order.
#pragma once

#include <ostream>

namespace nrw {
class TnpqPowerParam;
}

namespace nrw::nrwhost {

void PrintDialogFields(TnpqPowerParam& params, std::ostream& out);

}  // namespace nrw::nrwhost
