#include "plugin/rateio_contabil.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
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

// The lines are taken document by document (their positions sorted by document, each
// document's lines in their order), so that a document's sums add its lines in the lines' order.
std::vector<double> RatearValorContabil(std::span<const TLinhaRateio> linhas) {
  std::vector<uint32_t> ordem(linhas.size());
  std::iota(ordem.begin(), ordem.end(), 0U);
  std::sort(ordem.begin(), ordem.end(), [&linhas](uint32_t a, uint32_t b) {
    if (linhas[a].Documento != linhas[b].Documento) {
      return linhas[a].Documento < linhas[b].Documento;
    }
    return a < b;
  });

  std::vector<double> parcelas(linhas.size());
  TDocumento documento;
  for (size_t inicio = 0; inicio < ordem.size();) {
    const int64_t chave = linhas[ordem[inicio]].Documento;
    size_t fim = inicio;
    documento.TemBase = false;
    documento.PorTipo.clear();
    for (; fim < ordem.size() && linhas[ordem[fim]].Documento == chave; ++fim) {
      documento.Somar(linhas[ordem[fim]]);
    }
    const bool pelaBase = documento.TemBase;
    const int32_t tipo = documento.TipoPortador();
    for (size_t i = inicio; i < fim; ++i) {
      const TLinhaRateio& linha = linhas[ordem[i]];
      if (pelaBase) {
        parcelas[ordem[i]] = linha.Base;
      } else {
        parcelas[ordem[i]] = linha.Tipo == tipo ? linha.Contabil : 0;
      }
    }
    inicio = fim;
  }
  return parcelas;
}

}  // namespace nrw::plugin
