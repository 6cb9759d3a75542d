// The published tables an import fills the book from: the CFOP codes with their descriptions
// (cfop.csv) and the federative units by their IBGE code (uf.csv), both compiled in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nrw::book {

// The description of a 4-digit CFOP; empty for a code the table lacks.
std::string_view CfopDescription(int code);
// The state abbreviation of an IBGE state code (35 -> "SP"); empty for an unknown code.
std::string_view StateOfIbgeCode(int code);
// The state of an IBGE municipality code: its first two digits (3550308 -> "SP").
std::string_view StateOfMunicipality(std::string_view municipality);

// The fields of one line of comma-separated text, quotes ("a, b" and "" inside) undone.
std::vector<std::string> SplitCsvLine(std::string_view line);

}  // namespace nrw::book
