// THugePageAllocator: std::allocator for large arrays (4 MiB and more) that asks the kernel for
// transparent huge pages, so that random probes of a million-row table do not also miss the TLB
// on nearly every step. Smaller blocks come from the ordinary heap; large ones are mapped from the
// kernel and unmapped when freed, so that the memory of a dropped table leaves the process.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace nrw {

template <class T>
class THugePageAllocator {
 public:
  using value_type = T;

  THugePageAllocator() = default;
  template <class U>
  THugePageAllocator(const THugePageAllocator<U>&) {}

  T* allocate(size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes < kThreshold) return std::allocator<T>().allocate(count);
    return static_cast<T*>(MapAligned(Rounded(bytes)));
  }

  void deallocate(T* pointer, size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes < kThreshold) {
      std::allocator<T>().deallocate(pointer, count);
    } else {
      munmap(pointer, Rounded(bytes));
    }
  }

  template <class U>
  bool operator==(const THugePageAllocator<U>&) const {
    return true;
  }

 private:
  static constexpr size_t kHugePage = size_t{2} << 20;
  static constexpr size_t kThreshold = size_t{4} << 20;

  static size_t Rounded(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

  // The blocks are mapped straight from the kernel, not taken from the heap: a growing column
  // frees its old block on every doubling, and a heap would keep those pages resident.
  // A huge page needs 2 MiB alignment: one extra huge page is mapped and the slack around the
  // aligned block is given back.
  static void* MapAligned(size_t rounded) {
    const size_t mapped = rounded + kHugePage;
    void* memory =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(memory, aligned - start);
    const uintptr_t end = start + mapped;
    if (end > aligned + rounded)
      munmap(reinterpret_cast<void*>(aligned + rounded), end - aligned - rounded);
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, rounded, MADV_HUGEPAGE);  // only a hint: without it the pages stay small
    return block;
  }
};

template <class T>
using THugeVector = std::vector<T, THugePageAllocator<T>>;

}  // namespace nrw
