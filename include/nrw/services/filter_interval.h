// Selections of integer codes as SQL conditions (ParseSelection and FilterInterval are declared
// in host/data_services.h).
//
// Grammar of a selection: items separated by ',' or ';'; an item is a code ("3") or an interval
// of two codes ("5-8"); blanks around codes and separators are ignored, and so are empty items.
// Codes are unsigned decimal integers. An interval whose first code is greater than its last
// ("5-3") is a mistake of the user and raises EConvertError, like any other character, naming
// the selection. Conditions are written only from the parsed integers, so no character of the
// selection itself ever reaches SQL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "nrw/rtl/export.h"

namespace nrw {

using TCodeInterval = std::pair<int64_t, int64_t>;

// A condition (without connector) that `expression` lies in one of the intervals:
// "(E in (1,3) or E between 5 and 8)". `expression` is SQL written by the caller, never user
// text. Empty intervals give the empty text.
NRW_API std::string SelectionCondition(std::string_view expression,
                                       const std::vector<TCodeInterval>& intervals);

}  // namespace nrw
