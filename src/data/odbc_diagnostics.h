// The diagnostic records of an ODBC handle, "message (SQLSTATE)" joined by "; " (empty when
// none), read through the narrow API (SQLCHAR) or the wide one (SQLWCHAR): one loop for either
// character type, the platform's odbc_text supplying the call and the conversion to UTF-8.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "data/odbc_api.h"

namespace nrw::odbc {

// `get_record(record, state, &native, message, room, &length)` is SQLGetDiagRec or
// SQLGetDiagRecW bound to a handle; `to_utf8(characters, count)` converts `count` characters.
template <class Char, class GetRecord, class ToUtf8>
std::string JoinDiagnostics(GetRecord get_record, ToUtf8 to_utf8) {
  constexpr size_t kStateLength = 5;
  std::string text;
  for (SQLSMALLINT record = 1;; ++record) {
    std::array<Char, kStateLength + 1> state{};
    SQLINTEGER native = 0;
    std::vector<Char> message(1024);
    SQLSMALLINT length = 0;
    const SQLRETURN rc = get_record(record, state.data(), &native, message.data(),
                                    static_cast<SQLSMALLINT>(message.size()), &length);
    if (!SQL_SUCCEEDED(rc)) break;
    const size_t size =
        std::min(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), message.size() - 1);
    // A driver that writes a short state ends it early; what follows its end is not part of it.
    const auto state_end = std::find(state.begin(), state.begin() + kStateLength, Char{});
    if (!text.empty()) text += "; ";
    text += to_utf8(message.data(), size);
    text += " (";
    text += to_utf8(state.data(), static_cast<size_t>(state_end - state.begin()));
    text += ")";
  }
  return text;
}

}  // namespace nrw::odbc
