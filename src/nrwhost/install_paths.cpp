#include "nrwhost/install_paths.h"

#include "nrwhost/host_process.h"

namespace nrw::nrwhost {
namespace {

constexpr const char* kPluginFile = NRW_PLUGIN_FILE;
constexpr const char* kTemplateFile = "nFisORTotalComplementarNatureza.json";

// The folder of the running executable; empty when the system does not tell.
std::filesystem::path ExecutableFolder() {
  return ExecutablePath().parent_path();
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
