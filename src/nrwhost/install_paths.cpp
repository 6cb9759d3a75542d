#include "nrwhost/install_paths.h"

#include <system_error>

namespace nrw::nrwhost {
namespace {

constexpr const char* kPluginFile = "nFisORTotalComplementarNatureza.so";
constexpr const char* kTemplateFile = "nFisORTotalComplementarNatureza.json";

// The folder of the running executable; empty when the system does not tell.
std::filesystem::path ExecutableFolder() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : executable.parent_path();
}

std::filesystem::path FromExecutable(const char* relative_folder, const char* file) {
  const std::filesystem::path folder = ExecutableFolder();
  if (folder.empty()) return file;
  return (folder / relative_folder / file).lexically_normal();
}

}  // namespace

std::filesystem::path DefaultPluginPath() {
  return FromExecutable(NRW_PLUGIN_FROM_BIN, kPluginFile);
}

std::filesystem::path DefaultTemplatePath() {
  return FromExecutable(NRW_TEMPLATES_FROM_BIN, kTemplateFile);
}

}  // namespace nrw::nrwhost
