#include "nrwhost/company_jobs.h"

#include <fmt/format.h>

#include "nrw/data/connection.h"
#include "nrwhost/database_target.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {

void CheckJobsAllowed(int jobs, const std::string& database, bool trace) {
  if (jobs <= 1) return;
  if (!CompanyJobsAvailable()) {
    throw EUsage(fmt::format(
        "--jobs {}: esta versão imprime as empresas num só processo; use --jobs 1", jobs));
  }
  if (IsOdbcTarget(database)) {
    throw EUsage(fmt::format(
        "--jobs {}: por ODBC cada processo leria o banco num instantâneo próprio, e o "
        "relatório precisa de um só; use --jobs 1 (processos paralelos com um arquivo SQLite ou "
        "um servidor PostgreSQL)",
        jobs));
  }
  if (trace) {
    throw EUsage(fmt::format(
        "--jobs {}: o registro de chamadas (--trace) é o de um só processo; use --jobs 1", jobs));
  }
}

void CheckJobsReadOneBook(IConnection& run) {
  if (run.SnapshotIsCurrent()) return;
  throw EReportFailed(fmt::format(
      "o banco de dados {} foi alterado por outro programa durante a execução: os processos das "
      "empresas (--jobs) o leram em momentos diferentes, e o relatório não junta dois momentos "
      "do livro; execute de novo quando ninguém o estiver gravando, ou com --jobs 1",
      run.Target()));
}

}  // namespace nrw::nrwhost
