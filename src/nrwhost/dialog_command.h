// `nrwhost dialog`: plays the parameter dialog of the report without printing it.
//
// An engine with no outputs and no company holds the template's dialog; the plug-in's report
// object is created through its ClassDll. Each --param, in the order given, sets its field's
// value and is announced to the report object's DoParamChange, as a dialog does when the user
// edits a field. Then every dialog field is listed with its value and whether it is enabled
// and required. The --trace log, when asked for, holds the calls the report made. The dialog
// opens on the day of --now (today when not given): a default that names a day, the previous
// month's first, is that day's, as a run on that day would print.
//
// Failures: EUsage for options, files and unknown field names (all checked before the report
// object is created); EReportFailed with the message as raised for what the report raises.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace nrw::nrwhost {

struct TDialogOptions {
  std::vector<std::string> Params;  // NAME=VALUE, applied in order
  std::string Database;             // the book whose tax kinds the dialog offers; empty: init's
  std::string Trace;
  std::string Now;  // "dd/mm/aaaa hh:nn" or a date; empty: the current local time
  std::string Plugin;
  std::string Template;
};

void RunDialog(const TDialogOptions& options, std::ostream& out);

}  // namespace nrw::nrwhost
