// Windows gives large pages only to a process with the "lock pages in memory" right: the block
// is an ordinary committed mapping, released whole.
#include <new>

#include "data/huge_pages.h"
#include "nrw/rtl/windows_api.h"

namespace nrw {

void* MapHugePages(size_t bytes) {
  void* const block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void UnmapHugePages(void* block, size_t /*bytes*/) {
  VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace nrw
