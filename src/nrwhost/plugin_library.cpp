#include "nrwhost/plugin_library.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "nrw/rtl/file_path.h"
#include "nrwhost/host_errors.h"
#include "nrwhost/library_file.h"

namespace nrw::nrwhost {
namespace {

// The loaders search their library path for a bare name: an absolute path makes them load
// exactly the file the user named.
std::filesystem::path AbsolutePluginPath(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute;
}

void CheckIsFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    throw EUsage(fmt::format("plug-in não encontrado: {}", PathToUtf8(path)));
  }
  if (std::filesystem::is_directory(status)) {
    throw EUsage(fmt::format("o plug-in indicado é uma pasta: {}", PathToUtf8(path)));
  }
}

}  // namespace

TPluginLibrary::TPluginLibrary(const std::filesystem::path& path) : path_(path) {
  CheckIsFile(path_);
  if (const std::string problem = LibraryFileProblem(path_); !problem.empty()) {
    throw EUsage(fmt::format("{} não é um plug-in de relatório ({})", PathToUtf8(path_), problem));
  }
  try {
    library_ = std::make_unique<TSharedLibrary>(AbsolutePluginPath(path_));
  } catch (const std::runtime_error& error) {
    throw EUsage(
        fmt::format("{} não é um plug-in de relatório ({})", PathToUtf8(path_), error.what()));
  }
  imprimir_ = reinterpret_cast<ImprimirEntry>(Symbol("Imprimir"));
  class_dll_ = reinterpret_cast<ClassDllEntry>(Symbol("ClassDll"));
}

TPluginLibrary::~TPluginLibrary() = default;

void* TPluginLibrary::Symbol(const char* name) const {
  // The loader's own words add nothing here: the function is simply not there.
  std::string why;
  void* const address = library_->Symbol(name, why);
  if (address == nullptr) {
    throw EUsage(fmt::format("{} não é um plug-in de relatório: falta a função {}",
                             PathToUtf8(path_), name));
  }
  return address;
}

void TPluginLibrary::Imprimir(int32_t endereco) const {
  imprimir_(endereco);
}

const TnrwBaseDllClass& TPluginLibrary::ClassDll() const {
  const TnrwBaseDllClass* const classe = class_dll_();
  if (classe == nullptr || classe->Create == nullptr) {
    throw EUsage(
        fmt::format("o plug-in {} não registrou sua classe de relatório", PathToUtf8(path_)));
  }
  return *classe;
}

}  // namespace nrw::nrwhost
