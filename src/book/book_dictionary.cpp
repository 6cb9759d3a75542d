#include "book/book_dictionary.h"

namespace nrw {
namespace {

constexpr TBookKind I = TBookKind::Integer;
constexpr TBookKind N = TBookKind::Decimal;
constexpr TBookKind D = TBookKind::Date;
constexpr TBookKind T = TBookKind::Text;
constexpr bool K = true;
constexpr bool o = false;

// Documents, tax rows and complementary entries of one movement: ENT or SAI.
std::vector<TBookTable> MovementTables(bool entradas) {
  const std::string_view documents = entradas ? "LCTOFISENT" : "LCTOFISSAI";
  const std::string_view key = entradas ? "CHAVELCTOFISENT" : "CHAVELCTOFISSAI";
  return {
      {documents,
       {{"CODIGOEMPRESA", I, K},
        {"CODIGOESTAB", I, K},
        {key, I, K},
        {"DATALCTOFIS", D, K},
        {"NUMERONF", I, o},
        {"ESPECIENF", T, o},
        {"SERIENF", T, o},
        {"CODIGOPESSOA", I, o}}},
      {entradas ? "LCTOFISENTIMPOSTO" : "LCTOFISSAIIMPOSTO",
       {{"CODIGOEMPRESA", I, K},
        {key, I, K},
        {"CODIGOCFOP", I, K},
        {"CODIGOOPERACAOFIS", I, o},
        {"TIPOIMPOSTO", I, o},
        {"ALIQIMPOSTO", N, o},
        {"VALORCONTABIL", N, o},
        {"BASEIMPOSTO", N, o},
        {"VALORIMPOSTO", N, o}}},
      {entradas ? "LCTOFISENTCOMPL" : "LCTOFISSAICOMPL",
       {{"CODIGOEMPRESA", I, K},
        {"CODIGOESTAB", I, K},
        {key, I, K},
        {"SEQ", I, K},
        {"DATALCTOFIS", D, K},
        {"CODIGOOPERACAOFIS", I, o},
        {"BASECALCULOCOMPL", N, o},
        {"ALIQCOMPL", N, o},
        {"VALORCOMPL", N, o},
        {"CODIGOCFOP", I, o},
        {"ALIQIMPOSTO", N, o},
        {"CODIGOOBS", I, o}}},
  };
}

std::vector<TBookTable> AllTables() {
  std::vector<TBookTable> tables = {
      {"EMPRESA", {{"CODIGOEMPRESA", I, K}, {"NOMEEMPRESA", T, o}, {"CNPJ", T, o}}},
      {"ESTAB",
       {{"CODIGOEMPRESA", I, K},
        {"CODIGOESTAB", I, K},
        {"APELIDOESTAB", T, o},
        {"NOMEESTAB", T, o},
        {"SIGLAESTADO", T, o}}},
      {"PESSOA", {{"CODIGOEMPRESA", I, K}, {"CODIGOPESSOA", I, K}, {"SIGLAESTADO", T, o}}},
      {"CFOP", {{"CODIGOCFOP", I, K}, {"DESCRCFOP", T, o}, {"FINALIDADE", T, o}}},
      {"OPERACAOFIS",
       {{"CODIGOEMPRESA", I, K}, {"CODIGOOPERACAOFIS", I, K}, {"DESCROPERACAOFIS", T, o}}},
      {"SPEDFIS0460", {{"CODIGOEMPRESA", I, K}, {"CODIGOOBS", I, K}, {"DESCROBS", T, o}}},
      {"IMPOSTO", {{"TIPOIMPOSTO", I, K}, {"NOMEIMPOSTO", T, o}, {"SIGLAIMPOSTO", T, o}}, true},
  };
  for (const bool entradas : {true, false}) {
    for (TBookTable& table : MovementTables(entradas)) tables.push_back(std::move(table));
  }
  return tables;
}

}  // namespace

const std::vector<TBookTable>& BookTables() {
  static const std::vector<TBookTable> tables = AllTables();
  return tables;
}

std::string_view BookKindText(TBookKind kind) {
  switch (kind) {
    case TBookKind::Integer:
      return "inteiro";
    case TBookKind::Decimal:
      return "decimal";
    case TBookKind::Date:
      return "data";
    case TBookKind::Text:
      break;
  }
  return "texto";
}

}  // namespace nrw
