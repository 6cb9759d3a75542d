// Playing the report's parameter dialog: values set one after another, each announced to the
// report object's DoParamChange as the dialog does when the user edits a field, and the fields'
// state afterwards. `nrwhost dialog` and the page of `nrwhost serve` show the same states.
#pragma once

#include <string>
#include <vector>

#include "nrwhost/dialog_values.h"

namespace nrw {
class TnpqPowerParam;
struct TnrwBaseDllClass;
class TReportEngine;
}  // namespace nrw

namespace nrw::nrwhost {

// A report object of the class is created on the engine; the dialog's opening is played first
// (every field announced at its initial value, in the dialog's order), then the changes. What
// the report raises passes.
void PlayDialogChanges(const TnrwBaseDllClass& classe, TReportEngine& engine,
                       const std::vector<TDialogValue>& values);

struct TDialogFieldState {
  std::string Name;
  std::string Value;
  bool Enabled = true;
  bool Required = false;
};

// Every field of the dialog, in its order.
std::vector<TDialogFieldState> DialogFieldStates(TnpqPowerParam& params);

}  // namespace nrw::nrwhost
