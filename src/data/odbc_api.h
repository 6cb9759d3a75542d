// The ODBC headers of the platform's driver manager (unixODBC, or Windows' odbc32), which on
// Windows need the system's types declared first.
#pragma once

#ifdef _WIN32
#include "nrw/rtl/windows_api.h"
#endif

#include <sql.h>
#include <sqlext.h>
