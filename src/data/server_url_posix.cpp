// Reading a server URL with libpq itself, so that the host refuses exactly what libpq would.
#include <fmt/format.h>
#include <libpq-fe.h>

#include <memory>

#include "nrw/data/server_url.h"
#include "nrw/rtl/text.h"

namespace nrw {
namespace {

struct TOptionsDeleter {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

}  // namespace

void CheckServerUrl(std::string_view url) {
  const std::string text(url);
  char* error = nullptr;
  const std::unique_ptr<PQconninfoOption, TOptionsDeleter> options(
      PQconninfoParse(text.c_str(), &error));
  if (options == nullptr) {
    const std::string reason = error != nullptr ? Trim(error) : "memória insuficiente";
    PQfreemem(error);
    throw EServerUrlError(fmt::format("URL do banco de dados inválida: {} ({})",
                                      RedactServerUrl(url), RedactServerSecrets(reason, url)));
  }
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    if (std::string_view(option->keyword) == "password" && option->val != nullptr &&
        option->val[0] != '\0') {
      throw EServerUrlError(fmt::format(
          "A URL do banco de dados contém uma senha: {}. A senha não vai na linha de comando, "
          "onde outros usuários da máquina a leem: deixe-a no arquivo de senhas do PostgreSQL "
          "(PGPASSFILE, padrão ~/.pgpass), na variável PGPASSWORD ou num serviço (PGSERVICE).",
          RedactServerUrl(url)));
    }
  }
}

}  // namespace nrw
