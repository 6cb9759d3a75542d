// The Windows build has no XML library: NF-e files are refused with that said.
#include "nrw/book/import_error.h"
#include "nrw/book/nfe_reader.h"

namespace nrw::book {

TNfeFile ReadNfe(const std::filesystem::path&, const std::string& name) {
  throw EImportError(name + ": esta versão do nrwhost não importa NF-e (XML)");
}

}  // namespace nrw::book
