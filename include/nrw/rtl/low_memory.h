// Objects placed in the lowest 2 GiB of the address space, so that their address survives a
// conversion to a 32-bit signed integer and back (the plug-in entry receives addresses so).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include "nrw/rtl/export.h"

namespace nrw {

// Raises Exception when no memory below 2 GiB can be had.
NRW_API void* AllocateLow(size_t size);
NRW_API void FreeLow(void* address, size_t size);

template <class T>
struct LowDeleter {
  void operator()(T* object) const {
    if (object == nullptr) return;
    object->~T();
    FreeLow(object, sizeof(T));
  }
};

template <class T>
using LowPtr = std::unique_ptr<T, LowDeleter<T>>;

template <class T, class... Args>
LowPtr<T> MakeLow(Args&&... args) {
  void* memory = AllocateLow(sizeof(T));
  try {
    return LowPtr<T>(new (memory) T(std::forward<Args>(args)...));
  } catch (...) {
    FreeLow(memory, sizeof(T));
    throw;
  }
}

// The 32-bit form of an address below 2 GiB, and back (sign-extended, as the entry widens it).
NRW_API int32_t AddressToInt32(const void* address);
inline void* Int32ToAddress(int32_t value) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

}  // namespace nrw
