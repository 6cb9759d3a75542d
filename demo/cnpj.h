// CNPJ numbers for the demo: a company root, an establishment number and the two check digits.
#pragma once

#include <string>
#include <string_view>

namespace nrw::demo {

// "12.345.678/0001-95" for root "12345678" and establishment 1, with valid check digits.
std::string FormatarCNPJ(std::string_view root8, int establishment);
// True when the 14 digits of the text (punctuation ignored) carry valid check digits.
bool CNPJValido(std::string_view cnpj);

}  // namespace nrw::demo
