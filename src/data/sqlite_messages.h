// SQLite's error messages in Portuguese: the cause of a failed statement in words a user
// knows. The driver's English text is translated for the messages it gives most ("no such
// table: X" -> "a tabela X não existe"); a message it has no translation for is kept after a
// Portuguese description of its result code, so that nothing the driver said is lost.
#pragma once

#include <string>
#include <string_view>

namespace nrw {

// How long a statement waits for another program's lock on the file (a writer's transaction)
// before it fails: long enough for an ordinary commit, short enough that a run on a file held
// open for writing says so instead of hanging.
inline constexpr int kSQLiteBusyWaitSeconds = 5;

// `code` is the extended result code (sqlite3_extended_errcode), `message` sqlite3_errmsg.
std::string SQLiteErrorText(int code, std::string_view message);

}  // namespace nrw
