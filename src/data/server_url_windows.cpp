// Where the platform is built without libpq (Windows), a server URL is only checked for a password:
// the connection itself is refused there (see postgresql_unavailable.cpp).
#include <fmt/format.h>

#include "nrw/data/server_url.h"

namespace nrw {

void CheckServerUrl(std::string_view url) {
  if (RedactServerUrl(url) != url) {
    throw EServerUrlError(fmt::format(
        "A URL do banco de dados contém uma senha: {}. A senha não vai na linha de comando, onde "
        "outros usuários da máquina a leem.",
        RedactServerUrl(url)));
  }
}

}  // namespace nrw
