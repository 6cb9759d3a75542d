#include <dlfcn.h>

#include <stdexcept>

#include "nrwhost/shared_library.h"

namespace nrw::nrwhost {
namespace {

std::string LoaderMessage() {
  const char* const message = ::dlerror();
  return message != nullptr ? message : "motivo desconhecido";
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
