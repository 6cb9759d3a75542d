#include "nrwhost/database_target.h"

namespace nrw::nrwhost {

bool IsServerUrl(std::string_view target) {
  return nrw::IsServerUrl(target);
}

}  // namespace nrw::nrwhost
