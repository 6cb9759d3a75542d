#include "plugin/documentos_complementares.h"

#include <functional>
#include <limits>

namespace nrw::plugin {

size_t TDocumentosComplementares::THashChave::operator()(const TChave& chave) const {
  size_t h = std::hash<std::string>()(chave.Origem);
  h ^= std::hash<int64_t>()(chave.Estab) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= std::hash<int64_t>()(chave.Chave) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

// Whether a whole number converts to a column of the kind without error.
bool TDocumentosComplementares::Cabe(int64_t valor, TFieldType tipo) {
  switch (tipo) {
    case TFieldType::ftLargeint:
      return true;
    case TFieldType::ftInteger:
      return valor >= std::numeric_limits<int32_t>::min() &&
             valor <= std::numeric_limits<int32_t>::max();
    case TFieldType::ftSmallint:
      return valor >= std::numeric_limits<int16_t>::min() &&
             valor <= std::numeric_limits<int16_t>::max();
    default:
      return false;
  }
}

void TDocumentosComplementares::Carregar(TDataSet& complementares) {
  FChaves.clear();
  TField* origem = complementares.FindField("ORIGEM");
  TField* estab = complementares.FindField("CODIGOESTAB");
  TField* chave = complementares.FindField("CHAVELCTOFIS");
  FTodas = origem == nullptr || estab == nullptr || chave == nullptr ||
           origem->DataType() != TFieldType::ftString || !Cabe(0, estab->DataType()) ||
           !Cabe(0, chave->DataType());
  if (FTodas) return;
  FTipoEstab = estab->DataType();
  FTipoChave = chave->DataType();
  for (complementares.First(); !complementares.Eof(); complementares.Next()) {
    if (estab->IsNull() || chave->IsNull()) continue;  // no key of a range is null
    FChaves.insert({origem->AsString(), estab->AsLargeInt(), chave->AsLargeInt()});
  }
}

bool TDocumentosComplementares::Tem(std::string_view origem, int64_t estab, int64_t chave) const {
  // A value out of a column's range makes setting the range fail: that is for the range to do.
  if (FTodas || !Cabe(estab, FTipoEstab) || !Cabe(chave, FTipoChave)) return true;
  return FChaves.count({std::string(origem), estab, chave}) != 0;
}

}  // namespace nrw::plugin
