#include "nrwhost/database_target.h"

namespace nrw::nrwhost {

bool IsServerUrl(std::string_view target) {
  return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

}  // namespace nrw::nrwhost
