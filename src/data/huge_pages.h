// Large blocks straight from the system, not from the heap, for THugePageAllocator: a growing
// column frees its old block on every doubling, and a heap would keep those pages resident.
// Where the system has transparent huge pages (Linux) the block is aligned to one and asked to
// use them; elsewhere it is an ordinary mapping (VirtualAlloc on Windows).
#pragma once

#include <cstddef>

namespace nrw {

inline constexpr size_t kHugePageSize = size_t{2} << 20;

// `bytes` is a multiple of kHugePageSize; std::bad_alloc when the system has no memory.
void* MapHugePages(size_t bytes);
void UnmapHugePages(void* block, size_t bytes);

}  // namespace nrw
