// The dialog values given on the command line as --param NAME=VALUE.
//
// NAME is a field of the template's dialog (found without regard to case); VALUE is kept as
// typed, the way a user types it into the dialog: the report converts it leniently (an
// unreadable number or date takes the report's default). A text without '=' or with an empty
// name, and a name the dialog lacks, are usage errors; the latter lists the known names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
std::vector<TDialogValue> ParseDialogValues(const std::vector<std::string>& texts);

// The dialog field of that name; EUsage naming it and the known names when absent.
TnpqParamItem& DialogField(TnpqPowerParam& params, std::string_view name);
// Sets the field's value as typed and returns the field.
TnpqParamItem& SetDialogValue(TnpqPowerParam& params, const TDialogValue& value);

}  // namespace nrw::nrwhost
