// The operating system's error codes (errno) in words a user knows, in Portuguese: what a
// message says after naming the file it was about ("Não foi possível criar o arquivo x.pdf: a
// pasta não existe"). Implemented by rtl/system_error.cpp.
#pragma once

#include <string>
#include "nrw/rtl/export.h"

namespace nrw {

// The cause for an errno value; an unknown code gives "erro do sistema N".
NRW_API std::string SysErrorMessage(int error_code);

#ifdef _WIN32
// The system's own text for a GetLastError code, in UTF-8 without its final period; "erro N"
// when the system has none. Implemented by rtl/system_error_windows.cpp.
NRW_API std::string WindowsErrorMessage(unsigned long error_code);
#endif

}  // namespace nrw
