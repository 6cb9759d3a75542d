// THugePageAllocator: std::allocator for large arrays (256 KiB and more) that asks the kernel for
// transparent huge pages, so that random probes of a million-row table do not also miss the TLB
// on nearly every step. Smaller blocks come from the ordinary heap; large ones are mapped from the
// kernel and unmapped when freed, so that the memory of a dropped table leaves the process, and
// so that the blocks a growing column leaves behind at each doubling do not stay in the heap
// (which keeps what it was given: a million-row load left some 20 MB of such blocks there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "data/huge_pages.h"

namespace nrw {

// Blocks of this size and more are mapped apart from the heap.
inline constexpr size_t kHugeBlockBytes = size_t{256} << 10;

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
    return static_cast<T*>(MapHugePages(bytes));
  }

  void deallocate(T* pointer, size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes < kThreshold) {
      std::allocator<T>().deallocate(pointer, count);
    } else {
      UnmapHugePages(pointer, bytes);
    }
  }

  template <class U>
  bool operator==(const THugePageAllocator<U>&) const {
    return true;
  }

 private:
  static constexpr size_t kThreshold = kHugeBlockBytes;
};

template <class T>
using THugeVector = std::vector<T, THugePageAllocator<T>>;

}  // namespace nrw
