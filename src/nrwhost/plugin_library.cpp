#include "nrwhost/plugin_library.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <string>
#include <system_error>

#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {
namespace {

// The loader's reason in the user's words; its own text names a file first ("x.so: invalid ELF
// header"), the cause after the last ": ".
std::string LoaderMessage() {
  const char* const raw = ::dlerror();
  const std::string message = raw != nullptr ? raw : "";
  const auto has = [&message](std::string_view text) {
    return message.find(text) != std::string::npos;
  };
  if (has("invalid ELF header") || has("file too short") || has("not an ELF")) {
    return "o arquivo não é uma biblioteca compartilhada";
  }
  if (has("wrong ELF class") || has("ELF file's machine") || has("wrong machine")) {
    return "a biblioteca foi compilada para outra arquitetura";
  }
  if (has("undefined symbol: ")) {
    return fmt::format("o plug-in precisa do símbolo {}, que esta versão do nrw não tem",
                       message.substr(message.find("undefined symbol: ") + 18));
  }
  if (has("cannot open shared object file")) {
    return fmt::format("falta a biblioteca {}, de que o plug-in depende",
                       message.substr(0, message.find(':')));
  }
  if (has("Permission denied")) return "sem permissão de leitura";
  if (message.empty()) return "motivo desconhecido";
  return "o sistema não conseguiu carregá-lo (" + message + ")";
}

// dlopen searches the library path for a name without a slash: an absolute path makes it
// load exactly the file the user named.
std::filesystem::path AbsolutePluginPath(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute;
}

void CheckIsFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    throw EUsage(fmt::format("plug-in não encontrado: {}", path.string()));
  }
  if (std::filesystem::is_directory(status)) {
    throw EUsage(fmt::format("o plug-in indicado é uma pasta: {}", path.string()));
  }
}

}  // namespace

TPluginLibrary::TPluginLibrary(const std::filesystem::path& path) : path_(path) {
  CheckIsFile(path_);
  ::dlerror();
  handle_ = ::dlopen(AbsolutePluginPath(path_).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    throw EUsage(
        fmt::format("{} não é um plug-in de relatório ({})", path_.string(), LoaderMessage()));
  }
  try {
    imprimir_ = reinterpret_cast<ImprimirEntry>(Symbol("Imprimir"));
    class_dll_ = reinterpret_cast<ClassDllEntry>(Symbol("ClassDll"));
  } catch (...) {
    ::dlclose(handle_);
    throw;
  }
}

TPluginLibrary::~TPluginLibrary() {
  ::dlclose(handle_);
}

void* TPluginLibrary::Symbol(const char* name) const {
  ::dlerror();
  void* const address = ::dlsym(handle_, name);
  if (address == nullptr) {
    throw EUsage(
        fmt::format("{} não é um plug-in de relatório: falta a função {}", path_.string(), name));
  }
  return address;
}

void TPluginLibrary::Imprimir(int32_t endereco) const {
  imprimir_(endereco);
}

const TnrwBaseDllClass& TPluginLibrary::ClassDll() const {
  const TnrwBaseDllClass* const classe = class_dll_();
  if (classe == nullptr || classe->Create == nullptr) {
    throw EUsage(fmt::format("o plug-in {} não registrou sua classe de relatório", path_.string()));
  }
  return *classe;
}

}  // namespace nrw::nrwhost
