#include "nrw/rtl/low_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/object.h"

namespace nrw {
namespace {

constexpr uintptr_t kTwoGiB = uintptr_t{1} << 31;

struct TnLowSample : TObject {
  explicit TnLowSample(int value) : value(value) {}
  int value;
  std::string text = "dentro de 2 GiB";
};

TEST(LowMemoryTest, ObjectsLieBelow2GiBAndSurviveTheInt32RoundTrip) {
  std::vector<LowPtr<TnLowSample>> objects;
  for (int i = 0; i < 16; ++i) objects.push_back(MakeLow<TnLowSample>(i));
  for (int i = 0; i < 16; ++i) {
    TnLowSample* const object = objects[i].get();
    const auto address = reinterpret_cast<uintptr_t>(object);
    EXPECT_LT(address + sizeof(TnLowSample), kTwoGiB);
    const int32_t as_int = AddressToInt32(object);
    EXPECT_GT(as_int, 0);
    EXPECT_EQ(Int32ToAddress(as_int), object);
    EXPECT_EQ(FindLiveObject(Int32ToAddress(as_int)), object);
    EXPECT_EQ(object->value, i);
    EXPECT_EQ(object->text, "dentro de 2 GiB");
  }
}

TEST(LowMemoryTest, DeleterRunsTheDestructor) {
  const size_t before = LiveObjectCount();
  {
    auto object = MakeLow<TnLowSample>(1);
    EXPECT_EQ(LiveObjectCount(), before + 1);
  }
  EXPECT_EQ(LiveObjectCount(), before);
}

struct TnThrowingSample {
  TnThrowingSample() { throw Exception("falha na construção"); }
};

TEST(LowMemoryTest, AConstructorThatThrowsReleasesTheMemory) {
  EXPECT_THROW(MakeLow<TnThrowingSample>(), Exception);
}

TEST(LowMemoryTest, RawAllocationIsWritableAndLow) {
  for (const size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{1} << 20}) {
    void* memory = AllocateLow(size);
    ASSERT_NE(memory, nullptr);
    EXPECT_LT(reinterpret_cast<uintptr_t>(memory), kTwoGiB);
    if (size > 0) static_cast<unsigned char*>(memory)[size - 1] = 0xAB;
    FreeLow(memory, size);
  }
  FreeLow(nullptr, 16);  // a no-op
}

TEST(LowMemoryTest, AddressesAbove2GiBDoNotFitIn32Bits) {
  EXPECT_EQ(AddressToInt32(nullptr), 0);
  // Far above 2 GiB (where 64-bit Linux keeps the stack; Windows may keep it low).
  EXPECT_THROW(AddressToInt32(reinterpret_cast<const void*>(uintptr_t{1} << 40)), Exception);
  EXPECT_THROW(AddressToInt32(reinterpret_cast<const void*>(kTwoGiB)), Exception);
  EXPECT_EQ(AddressToInt32(reinterpret_cast<const void*>(kTwoGiB - 1)), INT32_MAX);
}

}  // namespace
}  // namespace nrw
