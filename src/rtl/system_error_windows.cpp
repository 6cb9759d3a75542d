// FormatMessageW's text in the system's language, turned to UTF-8 for the messages it ends.
#include <string>

#include "nrw/rtl/system_error.h"
#include "nrw/rtl/windows_api.h"

namespace nrw {

std::string WindowsErrorMessage(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = length > 0 ? std::wstring(text, length) : std::wstring();
  LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) {
    wide.pop_back();
  }
  if (wide.empty()) return "erro " + std::to_string(error);
  return Utf8FromWide(wide);
}

}  // namespace nrw
