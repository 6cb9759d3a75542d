// TDialogService: the report's parameter dialog for the page of `nrwhost serve`, played
// through the real plug-in as `nrwhost dialog` plays it (dialog_play.h), one request at a time.
// Values from a request pass only through the dialog's own reading (dialog_values.h), the one
// `nrwhost run` applies: a name the dialog lacks or a value its field does not accept is EUsage
// naming them; what the report raises while playing is EReportFailed with its message. The
// dialog opens on the day of the service's --now, or on the day of each request without one:
// a default that names a day (the previous month's first) is that day's.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "nrw/report/report_template.h"
#include "nrwhost/dialog_play.h"
#include "nrwhost/dialog_values.h"
#include "nrwhost/plugin_library.h"

namespace nrw::nrwhost {

// A field name and a value as a request gave them.
using TTypedValue = std::pair<std::string, std::string>;

// The dialog as it opens: the template with the day's defaults, and every field's state.
struct TDialogOpening {
  report::TReportTemplate Template;
  std::vector<TDialogFieldState> States;
};

class TDialogService {
 public:
  // `now`: "dd/mm/aaaa hh:nn" (EUsage when it is none), or empty for the clock.
  TDialogService(const std::filesystem::path& plugin, report::TReportTemplate report_template,
                 std::string now = {});

  // The template as loaded: a default that names a day holds no date (see Open).
  const report::TReportTemplate& Template() const { return template_; }
  std::vector<TDialogValue> Accepted(const std::vector<TTypedValue>& typed) const;
  // The dialog's fields after the changes, in order.
  std::vector<TDialogFieldState> Play(const std::vector<TDialogValue>& changes);
  TDialogOpening Open();

 private:
  template <class Read>
  auto Played(const std::vector<TDialogValue>& changes, Read read);

  const TPluginLibrary plugin_;
  const report::TReportTemplate template_;
  const std::string now_;
  std::mutex mutex_;
};

}  // namespace nrw::nrwhost
