// Memory below 2 GiB from mmap: MAP_32BIT where the kernel has it, a low hint elsewhere.
#include "nrw/rtl/low_memory.h"

#include <fmt/format.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/system_error.h"

namespace nrw {

namespace {

constexpr uintptr_t kLowLimit = uintptr_t{1} << 31;

// mmap cannot map zero bytes; a zero-size request still gets (and later returns) one page.
size_t MappedSize(size_t size) {
  return std::max<size_t>(size, 1);
}

}  // namespace

void* AllocateLow(size_t size) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_32BIT
  flags |= MAP_32BIT;
  void* const hint = nullptr;
#else
  // Without MAP_32BIT the kernel takes the hint as a preference only; the check below decides.
  void* const hint = reinterpret_cast<void*>(uintptr_t{0x10000000});
#endif
  void* address = mmap(hint, MappedSize(size), PROT_READ | PROT_WRITE, flags, -1, 0);
  if (address == MAP_FAILED) {
    throw Exception(fmt::format("Não foi possível reservar {} bytes abaixo de 2 GiB: {}", size,
                                SysErrorMessage(errno)));
  }
  if (reinterpret_cast<uintptr_t>(address) + MappedSize(size) > kLowLimit) {
    munmap(address, MappedSize(size));
    throw Exception(fmt::format("O sistema não forneceu memória abaixo de 2 GiB ({} bytes em {})",
                                size, address));
  }
  return address;
}

void FreeLow(void* address, size_t size) {
  if (address != nullptr) munmap(address, MappedSize(size));
}

}  // namespace nrw
