#include "demo/cnpj.h"

#include <fmt/format.h>

#include "nrw/rtl/exceptions.h"

namespace nrw::demo {

namespace {

int CheckDigit(std::string_view digits) {
  // Weights run 2..9 from the rightmost digit leftwards, starting again after 9.
  int sum = 0;
  int weight = 2;
  for (size_t i = digits.size(); i-- > 0;) {
    sum += (digits[i] - '0') * weight;
    weight = weight == 9 ? 2 : weight + 1;
  }
  const int rest = sum % 11;
  return rest < 2 ? 0 : 11 - rest;
}

std::string DigitsOf(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  return digits;
}

}  // namespace

std::string FormatarCNPJ(std::string_view root8, int establishment) {
  if (root8.size() != 8 || DigitsOf(root8).size() != 8 || establishment < 1 ||
      establishment > 9999) {
    throw Exception(fmt::format("Raiz de CNPJ inválida: '{}' / {}", root8, establishment));
  }
  std::string digits = fmt::format("{}{:04d}", root8, establishment);
  digits.push_back(static_cast<char>('0' + CheckDigit(digits)));
  digits.push_back(static_cast<char>('0' + CheckDigit(digits)));
  return fmt::format("{}.{}.{}/{}-{}", digits.substr(0, 2), digits.substr(2, 3),
                     digits.substr(5, 3), digits.substr(8, 4), digits.substr(12, 2));
}

bool CNPJValido(std::string_view cnpj) {
  const std::string digits = DigitsOf(cnpj);
  if (digits.size() != 14) return false;
  const std::string_view view(digits);
  return CheckDigit(view.substr(0, 12)) == view[12] - '0' &&
         CheckDigit(view.substr(0, 13)) == view[13] - '0';
}

}  // namespace nrw::demo
