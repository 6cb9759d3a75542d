// The dialog values given on the command line as --param NAME=VALUE.
//
// NAME is a field of the template's dialog (found without regard to case); VALUE must be one the
// dialog accepts for that field (report/dialog_value.h): a date, a number, one of the field's
// choices, a selection, and it is handed to the report in the dialog's own form. The report
// converts its parameters leniently, so a value it cannot read would silently take a default:
// the host refuses it instead. A text without '=' or with an empty name, a name the dialog lacks
// (the message lists the known names) and a value the field does not accept (the message names
// the field, the value and the expected form) are usage errors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nrw/report/report_template.h"

namespace nrw {
class TnpqParamItem;
class TnpqPowerParam;
}  // namespace nrw

namespace nrw::nrwhost {

struct TDialogValue {
  std::string Name;
  std::string Value;
};

TDialogValue ParseDialogValue(std::string_view text);
// Each text read, its field found in the template and its value checked and put in the
// dialog's form, in the order given.
std::vector<TDialogValue> AcceptedDialogValues(const report::TReportTemplate& report_template,
                                               const std::vector<std::string>& texts);

// The values set that the report ignores with the other values set (a field's "appliesWhen"
// does not hold and the value is not its default), one warning text each:
// "Ordem dos documentos (detalhado) (pOrdenar): 1 não vale com Modelo (pModelo) 2 = Resumido;
// o relatório o ignora".
std::vector<std::string> IgnoredDialogValues(const report::TReportTemplate& report_template,
                                             TnpqPowerParam& params);

// Sets an accepted value (of AcceptedDialogValues) and returns the field.
TnpqParamItem& SetDialogValue(TnpqPowerParam& params, const TDialogValue& value);

}  // namespace nrw::nrwhost
