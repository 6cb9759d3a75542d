#include <stdexcept>

#include "nrw/rtl/system_error.h"
#include "nrw/rtl/windows_api.h"
#include "nrwhost/shared_library.h"

namespace nrw::nrwhost {

TSharedLibrary::TSharedLibrary(const std::filesystem::path& path) {
  // The plug-in's own folder is searched for the DLLs it needs, as with an executable's.
  handle_ = LoadLibraryExW(path.c_str(), nullptr,
                           LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (handle_ == nullptr) throw std::runtime_error(WindowsErrorMessage(GetLastError()));
}

TSharedLibrary::~TSharedLibrary() {
  FreeLibrary(static_cast<HMODULE>(handle_));
}

void* TSharedLibrary::Symbol(const char* name, std::string& why) const {
  const FARPROC address = GetProcAddress(static_cast<HMODULE>(handle_), name);
  if (address == nullptr) why = WindowsErrorMessage(GetLastError());
  return reinterpret_cast<void*>(address);
}

}  // namespace nrw::nrwhost
