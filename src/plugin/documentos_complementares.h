// The documents that have complementary entries (their document keys), read once per company. The
// detail lines set the entries' range for every tax row; for a document with no entry that range is
// empty, and an empty range shows the same whatever its key, so it need not be set again while the
// range set last is empty too.
#pragma once

#include <cstdint>
#include <vector>

#include "nrw/host.h"

namespace nrw::plugin {

class TDocumentosComplementares {
 public:
  // Reads every row of the entries' current range. The keys compare exactly only when the
  // columns have the kinds the entries' statement gives them (ORIGEM text, CODIGOESTAB and
  // CHAVELCTOFIS whole numbers); with any other kind, every key counts as present.
  void Carregar(TDataSet& complementares);
  // False only when no entry has this key, the key converting to the columns' kinds as a
  // range's values do. Entries of the document under another movement or establishment count
  // as its own: a range set for nothing costs a search, a range not set would cost its lines.
  bool Tem(int64_t estab, int64_t chave) const;

 private:
  static bool Cabe(int64_t valor, TFieldType tipo);

  bool FTodas = true;
  TFieldType FTipoEstab = TFieldType::ftUnknown;
  TFieldType FTipoChave = TFieldType::ftUnknown;
  std::vector<int64_t> FChaves;  // sorted, each once
};

}  // namespace nrw::plugin
