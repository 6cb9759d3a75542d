// Memory below 2 GiB from VirtualAlloc: Windows has no "low" flag, so the free regions of the
// address space are walked upwards from the first allocation unit and the block is placed at the
// first one that holds it.
#include <fmt/format.h>

#include <algorithm>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/low_memory.h"
#include "nrw/rtl/windows_api.h"

namespace nrw {

namespace {

constexpr uintptr_t kLowLimit = uintptr_t{1} << 31;

uintptr_t AllocationGranularity() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwAllocationGranularity;
}

uintptr_t RoundUp(uintptr_t value, uintptr_t unit) {
  return (value + unit - 1) / unit * unit;
}

// The block at the first free region below 2 GiB that holds `size` bytes; null when none does.
void* AllocateInFirstFreeRegion(size_t size) {
  const uintptr_t unit = AllocationGranularity();
  uintptr_t address = unit;
  while (address + size <= kLowLimit) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region) == 0) break;
    const auto base = reinterpret_cast<uintptr_t>(region.BaseAddress);
    const uintptr_t end = base + region.RegionSize;
    if (region.State == MEM_FREE) {
      const uintptr_t start = RoundUp(std::max(address, base), unit);
      if (start + size <= end && start + size <= kLowLimit) {
        void* const block = VirtualAlloc(reinterpret_cast<void*>(start), size,
                                         MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (block != nullptr) return block;
        // Taken meanwhile by another thread: go on past it.
        address = start + unit;
        continue;
      }
    }
    address = std::max(end, address + unit);
  }
  return nullptr;
}

}  // namespace

void* AllocateLow(size_t size) {
  void* const block = AllocateInFirstFreeRegion(std::max<size_t>(size, 1));
  if (block == nullptr) {
    throw Exception(fmt::format("Não foi possível reservar {} bytes abaixo de 2 GiB", size));
  }
  return block;
}

void FreeLow(void* address, size_t /*size*/) {
  if (address != nullptr) VirtualFree(address, 0, MEM_RELEASE);
}

}  // namespace nrw
