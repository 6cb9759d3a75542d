// TObject: the root of every object the platform hands out. Each live TObject is listed in a
// process-wide registry, so an address received from outside (for example a 32-bit report
// address) can be checked before it is used as an object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/export.h"

namespace nrw {

class NRW_API TObject {
 public:
  TObject();
  TObject(const TObject&);
  TObject& operator=(const TObject&) = default;
  virtual ~TObject();

  // Unqualified C++ class name of the dynamic type ("TnrwReport", "TnClientDataSetMem").
  std::string ClassName() const;
};

// The live object at this address, or nullptr when none is (never dereferences the address).
NRW_API TObject* FindLiveObject(const void* address);
NRW_API size_t LiveObjectCount();

// A class-testing conversion (the `as` operator): EInvalidCast when the object is null or not a T.
template <class T>
T& CheckedCast(TObject* object, std::string_view expected);

template <class T, class U>
std::unique_ptr<T> CheckedCast(std::unique_ptr<U>&& object, std::string_view expected) {
  T& checked = CheckedCast<T>(object.get(), expected);
  object.release();
  return std::unique_ptr<T>(&checked);
}

[[noreturn]] NRW_API void RaiseInvalidCast(const TObject* object, std::string_view expected);

template <class T>
T& CheckedCast(TObject* object, std::string_view expected) {
  if (auto* result = dynamic_cast<T*>(object)) return *result;
  RaiseInvalidCast(object, expected);
}

}  // namespace nrw
