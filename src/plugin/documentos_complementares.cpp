#include "plugin/documentos_complementares.h"

#include <algorithm>
#include <limits>

namespace nrw::plugin {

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
    if (!chave->IsNull()) FChaves.push_back(chave->AsLargeInt());  // no key of a range is null
  }
  std::sort(FChaves.begin(), FChaves.end());
  FChaves.erase(std::unique(FChaves.begin(), FChaves.end()), FChaves.end());
}

bool TDocumentosComplementares::Tem(int64_t estab, int64_t chave) const {
  // A value out of a column's range makes setting the range fail: that is for the range to do.
  if (FTodas || !Cabe(estab, FTipoEstab) || !Cabe(chave, FTipoChave)) return true;
  return std::binary_search(FChaves.begin(), FChaves.end(), chave);
}

}  // namespace nrw::plugin
