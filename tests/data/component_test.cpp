#include "nrw/data/component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nrw {
namespace {

// Records its own destruction, and what its owner still holds at that moment.
class TnTraced : public TComponent {
 public:
  TnTraced(std::string name, std::vector<std::string>& log)
      : TComponent(std::move(name)), log_(log) {}
  ~TnTraced() override {
    std::string entry = Name();
    if (Owner() != nullptr) {
      entry += "(" + std::to_string(Owner()->ComponentCount()) + ")";
      if (Owner()->FindComponent(Name()) != nullptr) entry += "!";
    }
    log_.push_back(entry);
  }

 private:
  std::vector<std::string>& log_;
};

TEST(TComponentTest, ChildrenAreFreedInReverseCreationOrder) {
  std::vector<std::string> log;
  {
    TnTraced owner("owner", log);
    owner.Create<TnTraced>("A", log);
    auto& b = owner.Create<TnTraced>("B", log);
    b.Create<TnTraced>("B1", log);
    b.Create<TnTraced>("B2", log);
    owner.Create<TnTraced>("C", log);
  }
  // Each child is out of its owner's list (which keeps only the older ones) when it goes.
  const std::vector<std::string> expected = {"owner", "C(2)", "B(1)", "B2(1)", "B1(0)", "A(0)"};
  EXPECT_EQ(log, expected);
}

TEST(TComponentTest, OwnSetsTheOwnerAndKeepsTheOrder) {
  TComponent owner("dm");
  auto& first = owner.Own(std::make_unique<TComponent>("cdsTotal"));
  auto& second = owner.Create<TComponent>("cdsFilial");
  EXPECT_EQ(first.Owner(), &owner);
  EXPECT_EQ(second.Owner(), &owner);
  EXPECT_EQ(owner.Owner(), nullptr);
  ASSERT_EQ(owner.ComponentCount(), 2);
  EXPECT_EQ(&owner.Components(0), &first);
  EXPECT_EQ(&owner.Components(1), &second);
  EXPECT_THROW(owner.Components(2), std::out_of_range);
}

TEST(TComponentTest, OwnedObjectsLeaveTheLiveRegistryWithTheirOwner) {
  const size_t before = LiveObjectCount();
  {
    TComponent owner("dm");
    TComponent& child = owner.Create<TComponent>("cds");
    EXPECT_EQ(FindLiveObject(&child), &child);
    EXPECT_EQ(LiveObjectCount(), before + 2);
  }
  EXPECT_EQ(LiveObjectCount(), before);
}

struct FindCase {
  std::string name;
  int index;  // -1: none
};

void PrintTo(const FindCase& c, std::ostream* os) {
  *os << "'" << c.name << "'";
}

class FindComponentTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindComponentTest, FindsByNameWithoutRegardToCase) {
  TComponent owner("dm");
  owner.Create<TComponent>("cdsTotal");
  owner.Create<TComponent>("cdsOperaçãoFis");
  owner.Create<TComponent>("");
  TComponent* const found = owner.FindComponent(GetParam().name);
  if (GetParam().index < 0) {
    EXPECT_EQ(found, nullptr);
  } else {
    EXPECT_EQ(found, &owner.Components(GetParam().index));
  }
}

INSTANTIATE_TEST_SUITE_P(Names, FindComponentTest,
                         ::testing::Values(FindCase{"cdsTotal", 0}, FindCase{"CDSTOTAL", 0},
                                           FindCase{"cdstotal", 0}, FindCase{"CDSOPERAÇÃOFIS", 1},
                                           FindCase{"cdsOperacaoFis", -1}, FindCase{"cdsTot", -1},
                                           FindCase{"cdsTotal ", -1}, FindCase{"", -1}));

TEST(TComponentTest, FindComponentLooksAtDirectChildrenOnly) {
  TComponent owner("dm");
  owner.Create<TComponent>("frame").Create<TComponent>("inner");
  EXPECT_EQ(owner.FindComponent("inner"), nullptr);
  EXPECT_NE(owner.FindComponent("frame")->FindComponent("INNER"), nullptr);
}

}  // namespace
}  // namespace nrw
