#include "nrwhost/install_paths.h"

#include <initializer_list>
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

bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// The first candidate that exists, else the last one.
std::filesystem::path FirstExisting(std::initializer_list<std::filesystem::path> candidates) {
  for (const std::filesystem::path& candidate : candidates) {
    if (IsRegularFile(candidate)) return candidate.lexically_normal();
  }
  return *(candidates.end() - 1);
}

std::filesystem::path FromExecutable(const char* relative_folder, const char* file) {
  const std::filesystem::path folder = ExecutableFolder();
  if (folder.empty()) return {};
  return folder / relative_folder / file;
}

}  // namespace

std::filesystem::path DefaultPluginPath() {
  const std::filesystem::path folder = ExecutableFolder();
  return FirstExisting({
      FromExecutable(NRW_INSTALL_PLUGIN_FROM_BIN, kPluginFile),
      folder.empty() ? std::filesystem::path() : folder / kPluginFile,
      std::filesystem::path(NRW_BUILD_DIR) / "src" / kPluginFile,
  });
}

std::filesystem::path DefaultTemplatePath() {
  return FirstExisting({
      FromExecutable(NRW_INSTALL_TEMPLATES_FROM_BIN, kTemplateFile),
      std::filesystem::path(NRW_SOURCE_DIR) / "templates" / kTemplateFile,
  });
}

}  // namespace nrw::nrwhost
