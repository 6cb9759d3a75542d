#include "nrw/rtl/low_memory.h"

#include <fmt/format.h>

#include "nrw/rtl/exceptions.h"

// The platform's allocation is in low_memory_posix.cpp or low_memory_windows.cpp.

namespace nrw {

namespace {

constexpr uintptr_t kLowLimit = uintptr_t{1} << 31;

}  // namespace

int32_t AddressToInt32(const void* address) {
  const auto value = reinterpret_cast<uintptr_t>(address);
  if (value >= kLowLimit) {
    throw Exception(fmt::format("O endereço {} não cabe em um inteiro de 32 bits", address));
  }
  return static_cast<int32_t>(value);
}

}  // namespace nrw
