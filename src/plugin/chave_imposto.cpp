#include "plugin/chave_imposto.h"

#include <cmath>

namespace nrw::plugin {
namespace {

bool Inteiro(TFieldType tipo) {
  return tipo == TFieldType::ftSmallint || tipo == TFieldType::ftInteger ||
         tipo == TFieldType::ftLargeint;
}

// The length of the decimal text of a whole number, its sign included.
int Digitos(int64_t valor) {
  uint64_t resto = valor < 0 ? 0 - static_cast<uint64_t>(valor) : static_cast<uint64_t>(valor);
  int digitos = valor < 0 ? 2 : 1;
  while (resto >= 10) {
    resto /= 10;
    ++digitos;
  }
  return digitos;
}

}  // namespace

TChaveImposto::TInteiro TChaveImposto::LerInteiro(const TField& campo) {
  TInteiro inteiro;
  inteiro.Nulo = campo.IsNull();
  if (!inteiro.Nulo) inteiro.Valor = campo.AsLargeInt();
  return inteiro;
}

std::string TChaveImposto::TextoDe(const TInteiro& valor) {
  return valor.Nulo ? std::string() : IntToStr(valor.Valor);
}

std::string TChaveImposto::TextoAliquota() const {
  return FAliquotaNula ? std::string() : FloatToStr(FAliquota);
}

TChaveImposto TChaveImposto::Ler(const TCampos& campos) {
  TChaveImposto chave;
  chave.FValores = campos.Origem.DataType() == TFieldType::ftString &&
                   Inteiro(campos.Chave.DataType()) && Inteiro(campos.Operacao.DataType()) &&
                   Inteiro(campos.Cfop.DataType()) && Inteiro(campos.Tipo.DataType()) &&
                   campos.Aliquota.DataType() == TFieldType::ftFloat;
  if (!chave.FValores) {
    chave.FTexto = campos.Origem.AsString() + campos.Chave.AsString() + campos.Operacao.AsString() +
                   campos.Cfop.AsString() + campos.Tipo.AsString() + campos.Aliquota.AsString();
    return chave;
  }
  chave.FOrigem = campos.Origem.AsString();
  chave.FChave = LerInteiro(campos.Chave);
  chave.FOperacao = LerInteiro(campos.Operacao);
  chave.FCfop = LerInteiro(campos.Cfop);
  chave.FTipo = LerInteiro(campos.Tipo);
  chave.FAliquotaNula = campos.Aliquota.IsNull();
  if (!chave.FAliquotaNula) chave.FAliquota = campos.Aliquota.AsFloat();
  return chave;
}

std::string TChaveImposto::Texto() const {
  if (!FValores) return FTexto;
  return FOrigem + TextoDe(FChave) + TextoDe(FOperacao) + TextoDe(FCfop) + TextoDe(FTipo) +
         TextoAliquota();
}

bool TChaveImposto::MesmoTexto(const TChaveImposto& outra) const {
  const bool alinhadas = FValores && outra.FValores && FOrigem == outra.FOrigem &&
                         FOperacao == outra.FOperacao && FCfop == outra.FCfop && !FChave.Nulo &&
                         !outra.FChave.Nulo && !FTipo.Nulo && !outra.FTipo.Nulo &&
                         Digitos(FChave.Valor) == Digitos(outra.FChave.Valor) &&
                         Digitos(FTipo.Valor) == Digitos(outra.FTipo.Valor);
  if (!alinhadas) return Texto() == outra.Texto();
  if (FChave.Valor != outra.FChave.Valor || FTipo.Valor != outra.FTipo.Valor) return false;
  // Equal rates have equal texts (0 and -0 both read "0"); other rates may too, at 15 digits.
  if (!FAliquotaNula && !outra.FAliquotaNula && FAliquota == outra.FAliquota) return true;
  return TextoAliquota() == outra.TextoAliquota();
}

}  // namespace nrw::plugin
