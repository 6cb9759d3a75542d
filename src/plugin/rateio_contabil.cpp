#include "plugin/rateio_contabil.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace nrw::plugin {
namespace {

// The kind that carries a document's value, and whether its lines there have a base.
struct TDocumento {
  bool Vazio = true;
  int32_t Tipo = 0;
  bool TemBase = false;

  void Somar(const TLinhaRateio& linha) {
    if (Vazio || linha.Tipo < Tipo) {
      Vazio = false;
      Tipo = linha.Tipo;
      TemBase = false;
    }
    if (linha.Tipo == Tipo) TemBase = TemBase || linha.Base != 0;  // NaN != 0
  }
};

}  // namespace

// The lines are taken document by document (their positions sorted by document, each
// document's lines in their order).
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
    documento = TDocumento{};
    for (; fim < ordem.size() && linhas[ordem[fim]].Documento == chave; ++fim) {
      documento.Somar(linhas[ordem[fim]]);
    }
    for (size_t i = inicio; i < fim; ++i) {
      const TLinhaRateio& linha = linhas[ordem[i]];
      if (linha.Tipo != documento.Tipo) {
        parcelas[ordem[i]] = 0;
      } else {
        parcelas[ordem[i]] = documento.TemBase ? linha.Base : linha.Contabil;
      }
    }
    inicio = fim;
  }
  return parcelas;
}

}  // namespace nrw::plugin
