// The pieces `run` and `dialog` share: the plug-in and template named on the command line (or
// the defaults of install_paths.h), loaded with usage errors that name the file.
#pragma once

#include <filesystem>
#include <string>

#include "nrw/report/report_template.h"

namespace nrw::nrwhost {

std::filesystem::path PluginPathFor(const std::string& option);
std::filesystem::path TemplatePathFor(const std::string& option);
// EUsage naming the file when it is missing or not a valid template.
report::TReportTemplate LoadTemplate(const std::filesystem::path& path);

}  // namespace nrw::nrwhost
