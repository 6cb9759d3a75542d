#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "data/huge_pages.h"

namespace nrw {

// A huge page needs 2 MiB alignment: one extra huge page is mapped and the slack around the
// aligned block is given back.
void* MapHugePages(size_t wanted) {
  const size_t bytes = HugePagesFor(wanted);
  const size_t mapped = bytes + kHugePageSize;
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t aligned = (start + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  if (aligned > start) munmap(memory, aligned - start);
  const uintptr_t end = start + mapped;
  if (end > aligned + bytes)
    munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  void* block = reinterpret_cast<void*>(aligned);
  // Only a hint: without it the pages stay small.
  const size_t filled = wanted / kHugePageSize * kHugePageSize;
  if (filled > 0) madvise(block, filled, MADV_HUGEPAGE);
  return block;
}

void UnmapHugePages(void* block, size_t bytes) {
  munmap(block, HugePagesFor(bytes));
}

}  // namespace nrw
