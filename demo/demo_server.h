// The demo book on a PostgreSQL server: written into a SQLite file of its own, then copied with
// COPY, so that one generator serves every database and a server is loaded the fast way, in one
// transaction. Where the platform has no PostgreSQL client library (Windows), it raises.
#pragma once

#include "demo/demo_database.h"

namespace nrw {
class TPostgreSQLConnection;
}

namespace nrw::demo {

TDemoSummary GerarBancoDemoNoServidor(TPostgreSQLConnection& server, const TDemoOptions& options);

}  // namespace nrw::demo
