// The documents that have complementary entries (movement, establishment and document key),
// read once per company. The detail lines set the entries' range for every tax row; for a
// document with no entry that range is empty, and an empty range shows the same whatever its
// key, so it need not be set again while the range set last is empty too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "host/host.h"

namespace nrw::plugin {

class TDocumentosComplementares {
 public:
  // Reads every row of the entries' current range. The keys compare exactly only when the
  // columns have the kinds the entries' statement gives them (ORIGEM text, CODIGOESTAB and
  // CHAVELCTOFIS whole numbers); with any other kind, every key counts as present.
  void Carregar(TDataSet& complementares);
  // False only when no entry has this key, the key converting to the columns' kinds as a
  // range's values do.
  bool Tem(std::string_view origem, int64_t estab, int64_t chave) const;

 private:
  struct TChave {
    std::string Origem;
    int64_t Estab = 0;
    int64_t Chave = 0;
    bool operator==(const TChave&) const = default;
  };
  struct THashChave {
    size_t operator()(const TChave& chave) const;
  };

  static bool Cabe(int64_t valor, TFieldType tipo);

  bool FTodas = true;
  TFieldType FTipoEstab = TFieldType::ftUnknown;
  TFieldType FTipoChave = TFieldType::ftUnknown;
  std::unordered_set<TChave, THashChave> FChaves;
};

}  // namespace nrw::plugin
