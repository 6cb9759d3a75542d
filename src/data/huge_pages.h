// Large blocks straight from the system, not from the heap, for THugePageAllocator: a growing
// column frees its old block on every doubling, and a heap would keep those pages resident.
// Where the system has transparent huge pages (Linux) the block is aligned to one and asked to
// use them; elsewhere it is an ordinary mapping (VirtualAlloc on Windows).
#pragma once

#include <cstddef>

namespace nrw {

inline constexpr size_t kHugePageSize = size_t{2} << 20;

// A block of `bytes`, mapped in whole huge pages; only the huge pages the block fills are asked
// to be huge, so that the part of the last one it leaves unused is never resident (the system
// would make a touched huge page resident whole). std::bad_alloc when the system has no memory.
// UnmapHugePages takes the block's `bytes` as MapHugePages did.
void* MapHugePages(size_t bytes);
void UnmapHugePages(void* block, size_t bytes);

inline size_t HugePagesFor(size_t bytes) {
  return (bytes + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
}

}  // namespace nrw
