#include "nrwhost/serve/serve_token.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <system_error>

namespace nrw::nrwhost {

namespace {
constexpr size_t kTokenBytes = 16;
}

std::string RandomToken() {
  std::array<uint8_t, kTokenBytes> bytes{};
  if (::getentropy(bytes.data(), bytes.size()) != 0) {
    throw std::system_error(errno, std::generic_category(), "sem números aleatórios do sistema");
  }
  constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  token.reserve(2 * kTokenBytes);
  for (const uint8_t byte : bytes) {
    token.push_back(kDigits[byte >> 4]);
    token.push_back(kDigits[byte & 0x0F]);
  }
  return token;
}

bool SameToken(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

}  // namespace nrw::nrwhost
