#include "plugin/rateio_contabil.h"

#include <unordered_map>
#include <utility>

namespace nrw::plugin {
namespace {

// A document's lines seen so far: whether one has a base, and its accounting value per kind.
struct TDocumento {
  bool TemBase = false;
  std::vector<std::pair<int32_t, double>> PorTipo;  // a handful of kinds at most

  void Somar(const TLinhaRateio& linha) {
    TemBase = TemBase || linha.Base != 0;  // NaN != 0
    for (auto& [tipo, soma] : PorTipo) {
      if (tipo == linha.Tipo) {
        soma += linha.Contabil;
        return;
      }
    }
    PorTipo.emplace_back(linha.Tipo, linha.Contabil);
  }

  // The kind that carries the value: the largest sum, the lowest code on a tie.
  int32_t TipoPortador() const {
    const std::pair<int32_t, double>* melhor = nullptr;
    for (const auto& par : PorTipo) {
      if (melhor == nullptr || par.second > melhor->second ||
          (par.second == melhor->second && par.first < melhor->first)) {
        melhor = &par;
      }
    }
    return melhor == nullptr ? 0 : melhor->first;
  }
};

}  // namespace

std::vector<double> RatearValorContabil(std::span<const TLinhaRateio> linhas) {
  std::unordered_map<int64_t, TDocumento> documentos;
  for (const TLinhaRateio& linha : linhas) documentos[linha.Documento].Somar(linha);

  struct TRegra {
    bool PelaBase;
    int32_t Tipo;
  };
  std::unordered_map<int64_t, TRegra> regras;
  regras.reserve(documentos.size());
  for (const auto& [chave, documento] : documentos) {
    regras.emplace(chave, TRegra{documento.TemBase, documento.TipoPortador()});
  }

  std::vector<double> parcelas;
  parcelas.reserve(linhas.size());
  for (const TLinhaRateio& linha : linhas) {
    const TRegra& regra = regras.at(linha.Documento);
    if (regra.PelaBase) {
      parcelas.push_back(linha.Base);
    } else {
      parcelas.push_back(linha.Tipo == regra.Tipo ? linha.Contabil : 0);
    }
  }
  return parcelas;
}

}  // namespace nrw::plugin
