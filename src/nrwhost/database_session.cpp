#include "nrwhost/database_session.h"

#include "nrwhost/database_target.h"

namespace nrw::nrwhost {

TDatabaseSession::TDatabaseSession(std::string_view url_or_path, bool read_only)
    : connection_(OnDatabase(url_or_path, [&] { return OpenConnection(url_or_path, read_only); })),
      default_(*connection_) {}

TDatabaseSession::~TDatabaseSession() = default;

}  // namespace nrw::nrwhost
