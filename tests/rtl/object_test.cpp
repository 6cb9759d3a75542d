#include "nrw/rtl/object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nrw/rtl/exceptions.h"

namespace nrw {

class TnSampleBase : public TObject {};
class TnSampleDerived : public TnSampleBase {};

namespace inner {
template <class T>
class TnSampleTemplate : public TObject {};
}  // namespace inner

namespace {

class TnLocal : public TObject {};

TEST(TObjectTest, ClassNameIsTheDynamicTypeWithoutNamespace) {
  const TnSampleDerived derived;
  const TnSampleBase& as_base = derived;
  const TObject plain;
  EXPECT_EQ(as_base.ClassName(), "TnSampleDerived");
  EXPECT_EQ(plain.ClassName(), "TObject");
  EXPECT_EQ(TnLocal().ClassName(), "TnLocal");
  EXPECT_EQ(inner::TnSampleTemplate<TnSampleBase>().ClassName(),
            "TnSampleTemplate<nrw::TnSampleBase>");
}

TEST(TObjectTest, RegistryListsExactlyTheLiveObjects) {
  const size_t before = LiveObjectCount();
  auto first = std::make_unique<TnSampleDerived>();
  auto second = std::make_unique<TnSampleBase>(*first);  // a copy is a live object of its own
  EXPECT_EQ(LiveObjectCount(), before + 2);
  EXPECT_EQ(FindLiveObject(first.get()), first.get());
  EXPECT_EQ(FindLiveObject(second.get()), second.get());
  const void* const gone = first.get();
  first.reset();
  EXPECT_EQ(FindLiveObject(gone), nullptr);
  EXPECT_EQ(LiveObjectCount(), before + 1);
  second.reset();
  EXPECT_EQ(LiveObjectCount(), before);
}

TEST(TObjectTest, AddressesThatAreNoObjectAreNotFound) {
  const TnSampleDerived object;
  const int not_an_object = 0;
  EXPECT_EQ(FindLiveObject(nullptr), nullptr);
  EXPECT_EQ(FindLiveObject(&not_an_object), nullptr);
  // Never dereferenced: arbitrary integers, including the inside of a live object.
  EXPECT_EQ(FindLiveObject(reinterpret_cast<const char*>(&object) + 1), nullptr);
  EXPECT_EQ(FindLiveObject(reinterpret_cast<const void*>(uintptr_t{0x12345678})), nullptr);
  EXPECT_EQ(FindLiveObject(reinterpret_cast<const void*>(~uintptr_t{0})), nullptr);
}

TEST(TObjectTest, RegistryIsSafeAcrossThreads) {
  const size_t before = LiveObjectCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        const TnSampleBase object;
        if (FindLiveObject(&object) != &object) std::abort();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(LiveObjectCount(), before);
}

TEST(CheckedCastTest, ReturnsTheObjectOfTheExpectedClass) {
  TnSampleDerived derived;
  TObject* object = &derived;
  EXPECT_EQ(&CheckedCast<TnSampleBase>(object, "TnSampleBase"), &derived);
  EXPECT_EQ(&CheckedCast<TnSampleDerived>(object, "TnSampleDerived"), &derived);
}

TEST(CheckedCastTest, RaisesEInvalidCastNamingBothClasses) {
  TnSampleBase base;
  try {
    CheckedCast<TnSampleDerived>(&base, "TnSampleDerived");
    FAIL() << "no exception";
  } catch (const EInvalidCast& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("TnSampleBase"), std::string::npos) << message;
    EXPECT_NE(message.find("TnSampleDerived"), std::string::npos) << message;
  }
  try {
    CheckedCast<TnSampleDerived>(nullptr, "TnSampleDerived");
    FAIL() << "no exception";
  } catch (const EInvalidCast& e) {
    EXPECT_NE(std::string(e.what()).find("nil"), std::string::npos) << e.what();
  }
}

TEST(CheckedCastTest, UniquePtrFormTransfersOwnershipOnlyOnSuccess) {
  std::unique_ptr<TObject> object = std::make_unique<TnSampleDerived>();
  TObject* const raw = object.get();
  std::unique_ptr<TnSampleDerived> cast = CheckedCast<TnSampleDerived>(std::move(object), "x");
  EXPECT_EQ(cast.get(), raw);

  std::unique_ptr<TObject> base = std::make_unique<TnSampleBase>();
  EXPECT_THROW(CheckedCast<TnSampleDerived>(std::move(base), "TnSampleDerived"), EInvalidCast);
  EXPECT_NE(base, nullptr);  // still owned by the caller
}

}  // namespace
}  // namespace nrw
