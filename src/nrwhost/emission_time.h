// The emission date and time a run prints in its page header: the --now text
// ("dd/mm/yyyy hh:nn", seconds optional, or a date alone for midnight), else the current local
// time to the second. A fixed --now makes two runs give the same files.
#pragma once

#include <string_view>

#include "nrw/rtl/date_time.h"

namespace nrw::nrwhost {

// EUsage naming the text when it is no date and time.
TDateTime ParseEmission(std::string_view text);
TDateTime CurrentLocalTime();
// ParseEmission of the text, or the current local time when it is empty.
TDateTime EmissionFor(std::string_view text);

}  // namespace nrw::nrwhost
