#include "nrwhost/database_session.h"

#include "nrwhost/database_target.h"

namespace nrw::nrwhost {

TDatabaseSession::TDatabaseSession(std::string_view url_or_path, bool read_only,
                                   const TSharedSnapshot* shared)
    : connection_(OnDatabase(url_or_path,
                             [&]() -> std::unique_ptr<IConnection> {
                               if (shared == nullptr) return OpenConnection(url_or_path, read_only);
                               return OpenPostgreSQLSnapshot(std::string(url_or_path), *shared);
                             })),
      default_(*connection_) {}

TDatabaseSession::~TDatabaseSession() = default;

}  // namespace nrw::nrwhost
