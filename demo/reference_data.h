// The published reference tables the demo database is built from, embedded in the program: the
// CFOP codes with their descriptions and the Brazilian federative units.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nrw::demo {

// The files as they are (UTF-8, comma-separated, quotes where needed, one header line).
std::string_view CfopCsv();
std::string_view UfCsv();

// The records of a comma-separated text without its header line. A field in double quotes may
// hold commas and line breaks; a doubled quote inside it is one quote.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text);

struct TCfopRef {
  int Codigo = 0;
  std::string Descricao;
};
std::vector<TCfopRef> CfopTable();

struct TUfRef {
  std::string Sigla;
  int CodigoIbge = 0;
  std::string Nome;
};
std::vector<TUfRef> UfTable();

}  // namespace nrw::demo
