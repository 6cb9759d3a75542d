#include "nrwhost/company_jobs.h"

#include <fmt/format.h>

#include "data/connection.h"
#include "nrwhost/database_target.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {

void CheckJobsAllowed(int jobs, const std::string& database, bool trace) {
  if (jobs <= 1) return;
  if (!CompanyJobsAvailable()) {
    throw EUsage(fmt::format(
        "--jobs {}: esta versão imprime as empresas num só processo; use --jobs 1", jobs));
  }
  if (IsServerUrl(database) || IsOdbcTarget(database)) {
    throw EUsage(fmt::format(
        "--jobs {}: num servidor cada processo leria o banco num instantâneo próprio, e o "
        "relatório precisa de um só; use --jobs 1 (processos paralelos só com um arquivo SQLite)",
        jobs));
  }
  if (trace) {
    throw EUsage(fmt::format(
        "--jobs {}: o registro de chamadas (--trace) é o de um só processo; use --jobs 1", jobs));
  }
}

}  // namespace nrw::nrwhost
