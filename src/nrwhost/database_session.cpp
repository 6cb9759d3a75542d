#include "nrwhost/database_session.h"

#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {

TDatabaseSession::TDatabaseSession(std::string_view url_or_path, bool read_only)
    : connection_(AsUsage([&] { return OpenConnection(url_or_path, read_only); })) {
  SetDefaultConnection(connection_.get());
}

TDatabaseSession::~TDatabaseSession() {
  if (FindDefaultConnection() == connection_.get()) SetDefaultConnection(nullptr);
}

}  // namespace nrw::nrwhost
