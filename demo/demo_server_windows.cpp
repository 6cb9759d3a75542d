#include "demo/demo_server.h"
#include "nrw/rtl/exceptions.h"

namespace nrw::demo {

TDemoSummary GerarBancoDemoNoServidor(TPostgreSQLConnection& /*server*/,
                                      const TDemoOptions& /*options*/) {
  throw EDatabaseError("Esta versão não grava o banco de demonstração num servidor PostgreSQL.");
}

}  // namespace nrw::demo
