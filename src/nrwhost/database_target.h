// What a --db value names: a PostgreSQL server (a postgresql:// or postgres:// URL) or a
// SQLite file path. `init` and `demo` treat a file they create with care (no half-written file
// is left behind); a server is used as it is.
#pragma once

#include <string_view>

namespace nrw::nrwhost {

bool IsServerUrl(std::string_view target);

}  // namespace nrw::nrwhost
