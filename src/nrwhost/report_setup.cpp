#include "nrwhost/report_setup.h"

#include <fmt/format.h>

#include <system_error>

#include "nrw/rtl/file_path.h"
#include "nrwhost/host_errors.h"
#include "nrwhost/install_paths.h"

namespace nrw::nrwhost {

std::filesystem::path PluginPathFor(const std::string& option) {
  return option.empty() ? DefaultPluginPath() : PathFromUtf8(option);
}

std::filesystem::path TemplatePathFor(const std::string& option) {
  return option.empty() ? DefaultTemplatePath() : PathFromUtf8(option);
}

report::TReportTemplate LoadTemplate(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    throw EUsage(fmt::format("modelo de relatório não encontrado: {}", path.string()));
  }
  return AsUsage([&] { return report::LoadReportTemplate(path); });
}

}  // namespace nrw::nrwhost
