// Key look-up for caption texts: a code that cannot even be a key of the table (an empty code,
// a text in an integer column) is simply not found, since captions never fail a report.
#pragma once

#include <string>

#include "nrw/data/client_dataset_mem.h"
#include "nrw/rtl/exceptions.h"

namespace nrw::plugin {

inline bool Localizar(TnClientDataSetMem& tabela, const std::string& chave) {
  try {
    return tabela.FindKey({chave});
  } catch (const EConvertError&) {
    return false;
  }
}

}  // namespace nrw::plugin
