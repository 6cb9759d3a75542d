// The tax key of a tax row: the texts of its ORIGEM, CHAVELCTOFIS, CodigoOperacaoFis, CodigoCFOP,
// TipoImposto and AliqImposto joined with no separator. The detail lines compare the key of each
// row with the next one's; kept as values, two keys compare without writing their texts where
// the values decide.
//
// Where both rows have the same movement, operation and CFOP and the texts of their document
// keys and of their tax kinds have the same lengths, the texts line up piece by piece: they are
// equal exactly when the key and the kind are and the rates' texts are. Everywhere else (other
// lengths, nulls, fields of other kinds) the texts themselves are compared.
#pragma once

#include <cstdint>
#include <string>

#include "nrw/host.h"

namespace nrw::plugin {

class TChaveImposto {
 public:
  // The fields of the tax rows the key is read from.
  struct TCampos {
    TField& Origem;
    TField& Chave;
    TField& Operacao;
    TField& Cfop;
    TField& Tipo;
    TField& Aliquota;
  };

  // The key of the current row.
  static TChaveImposto Ler(const TCampos& campos);

  // True when the two keys' texts are the same.
  bool MesmoTexto(const TChaveImposto& outra) const;
  std::string Texto() const;

 private:
  struct TInteiro {
    bool Nulo = false;
    int64_t Valor = 0;
    bool operator==(const TInteiro&) const = default;
  };

  static TInteiro LerInteiro(const TField& campo);
  static std::string TextoDe(const TInteiro& valor);
  std::string TextoAliquota() const;

  bool FValores = false;  // false: the fields are of other kinds, FTexto holds the text
  std::string FTexto;
  std::string FOrigem;
  TInteiro FChave;
  TInteiro FOperacao;
  TInteiro FCfop;
  TInteiro FTipo;
  bool FAliquotaNula = false;
  double FAliquota = 0;
};

}  // namespace nrw::plugin
