#include "nrw/rtl/system_error.h"

#include <fmt/format.h>

#include <cerrno>

namespace nrw {

std::string SysErrorMessage(int error_code) {
  switch (error_code) {
    case 0:
      return "fim inesperado do arquivo";
    case ENOENT:
      return "a pasta ou o arquivo não existe";
    case ENOTDIR:
      return "uma parte do caminho não é uma pasta";
    case EISDIR:
      return "o caminho é uma pasta";
    case EACCES:
    case EPERM:
      return "sem permissão de acesso";
    case EROFS:
      return "o disco é somente leitura";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return "não há espaço no disco";
    case EFBIG:
      return "o arquivo passou do tamanho máximo permitido";
    case EEXIST:
      return "o arquivo já existe";
    case ENAMETOOLONG:
      return "o nome do arquivo é longo demais";
    case EMFILE:
    case ENFILE:
      return "arquivos abertos demais";
    case ENOMEM:
      return "memória insuficiente";
    case EIO:
      return "erro de leitura ou gravação no disco";
    case EBUSY:
    case ETXTBSY:
      return "o arquivo está em uso";
    case EXDEV:
      return "a pasta fica em outro disco";
    case ELOOP:
      return "o caminho tem atalhos (links) em ciclo";
#ifdef EPIPE
    case EPIPE:
      return "quem lia a saída a fechou antes do fim";
#endif
    case EINVAL:
      return "caminho ou valor inválido";
    default:
      return fmt::format("erro do sistema {}", error_code);
  }
}

}  // namespace nrw
