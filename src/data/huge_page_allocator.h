// THugePageAllocator: std::allocator for large arrays (4 MiB and more) that asks the kernel for
// transparent huge pages, so that random probes of a million-row table do not also miss the TLB
// on nearly every step. Smaller blocks come from the ordinary heap.
#pragma once

#include <sys/mman.h>

#include <cstddef>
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
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (memory == nullptr) throw std::bad_alloc();
    madvise(memory, rounded, MADV_HUGEPAGE);  // only a hint: without it the pages stay small
    return static_cast<T*>(memory);
  }

  void deallocate(T* pointer, size_t count) {
    if (count * sizeof(T) < kThreshold) {
      std::allocator<T>().deallocate(pointer, count);
    } else {
      std::free(pointer);
    }
  }

  template <class U>
  bool operator==(const THugePageAllocator<U>&) const {
    return true;
  }

 private:
  static constexpr size_t kHugePage = size_t{2} << 20;
  static constexpr size_t kThreshold = size_t{4} << 20;
};

template <class T>
using THugeVector = std::vector<T, THugePageAllocator<T>>;

}  // namespace nrw
