#include "nrwhost/company_jobs.h"

#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {

// Windows has no fork: the companies print in the host's own process.
bool CompanyJobsAvailable() {
  return false;
}

std::shared_ptr<const TScratchFolder> PrintCompaniesInJobs(const TCompanyJobs&,
                                                           const std::vector<int64_t>&,
                                                           TReportEngine&) {
  throw EUsage("--jobs: esta versão imprime as empresas num só processo; use --jobs 1");
}

}  // namespace nrw::nrwhost
