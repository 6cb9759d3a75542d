// The listing of a dialog's fields, in the dialog's order, in two tables under their headings:
// first each field's current value and whether it is enabled and required ("sim"/"não"), then,
// after an empty line, what each field is: its caption, kind, default and the values it takes.
#pragma once

#include <ostream>

#include "nrw/report/report_template.h"

namespace nrw {
class TnpqPowerParam;
}

namespace nrw::nrwhost {

void PrintDialogFields(const report::TReportTemplate& report_template, TnpqPowerParam& params,
                       std::ostream& out);

}  // namespace nrw::nrwhost
