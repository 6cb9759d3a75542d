// SQLite's error messages in Portuguese: the cause of a failed statement in words a user
// knows. The driver's English text is translated for the messages it gives most ("no such
// table: X" -> "a tabela X não existe"); a message it has no translation for is kept after a
// Portuguese description of its result code, so that nothing the driver said is lost.
#pragma once

#include <string>
#include <string_view>

namespace nrw {

// `code` is the extended result code (sqlite3_extended_errcode), `message` sqlite3_errmsg.
std::string SQLiteErrorText(int code, std::string_view message);

}  // namespace nrw
