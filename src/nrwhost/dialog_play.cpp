#include "nrwhost/dialog_play.h"

#include <memory>

#include "nrw/report/engine.h"
#include "nrw/report/nrw_base_dll.h"
#include "nrw/services/power_param.h"

namespace nrw::nrwhost {

void PlayDialogChanges(const TnrwBaseDllClass& classe, TReportEngine& engine,
                       const std::vector<TDialogValue>& values) {
  const std::unique_ptr<TnrwBaseDll> report = classe.Create(engine);
  // The dialog opens with every field's initial value as if just entered, so that its rules
  // hold from the first view, not only after the user's first change.
  TnpqPowerParam& params = engine.GetParams();
  for (int i = 0; i < params.Count(); ++i) report->DoParamChange(nullptr, params.Items(i));
  for (const TDialogValue& value : values) {
    TnpqParamItem& item = SetDialogValue(engine.GetParams(), value);
    report->DoParamChange(nullptr, item);
  }
}

std::vector<TDialogFieldState> DialogFieldStates(TnpqPowerParam& params) {
  std::vector<TDialogFieldState> states;
  states.reserve(params.Count());
  for (int i = 0; i < params.Count(); ++i) {
    const TnpqParamItem& item = params.Items(i);
    const TnFraControle& control = params.EdFindFieldControl(item.Name());
    states.push_back({item.Name(), item.AsString(), control.Enabled(), control.Required()});
  }
  return states;
}

}  // namespace nrw::nrwhost
