#include "nrwhost/host_errors.h"
#include "nrwhost/serve/serve_command.h"

namespace nrw::nrwhost {

void RunServe(const TServeOptions& /*options*/, std::ostream& /*out*/) {
  throw EUsage(
      "nrwhost serve não está disponível no Windows: use nrwhost run, ou rode o serve num Linux "
      "e abra a página pelo navegador");
}

}  // namespace nrw::nrwhost
