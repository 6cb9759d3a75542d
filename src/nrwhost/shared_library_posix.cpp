#include <dlfcn.h>
#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "nrwhost/shared_library.h"

namespace nrw::nrwhost {
namespace {

// The loader's reason in the user's words; its own text names a file first ("x.so: invalid ELF
// header"), the cause after it.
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

}  // namespace

TSharedLibrary::TSharedLibrary(const std::filesystem::path& path) {
  ::dlerror();
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw std::runtime_error(LoaderMessage());
}

TSharedLibrary::~TSharedLibrary() {
  ::dlclose(handle_);
}

void* TSharedLibrary::Symbol(const char* name, std::string& why) const {
  ::dlerror();
  void* const address = ::dlsym(handle_, name);
  if (address == nullptr) why = LoaderMessage();
  return address;
}

}  // namespace nrw::nrwhost
