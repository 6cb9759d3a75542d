// The Windows API as the project's Windows parts use it: <windows.h> without the min and max
// macros and with the lean set of headers, and the conversions at the edge of its wide (UTF-16)
// functions, since the rest of the project keeps text in UTF-8. Windows builds only.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include "nrw/rtl/export.h"

namespace nrw {

// Invalid UTF-8 bytes become U+FFFD, as MultiByteToWideChar makes them.
NRW_API std::wstring WideFromUtf8(std::string_view utf8);
NRW_API std::string Utf8FromWide(std::wstring_view wide);

// The running executable (GetModuleFileNameW, however long); empty when Windows does not tell.
NRW_API std::filesystem::path ExecutableFile();

}  // namespace nrw
