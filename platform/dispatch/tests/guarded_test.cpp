#include "platform/dispatch/guarded.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quendrile::dispatch {
namespace {

TEST(Guarded, ReadsWritesAndExchanges) {
  Guarded<std::string> text("first");
  EXPECT_EQ(text.get(), "first");
  EXPECT_EQ(text.exchange("second"), "first");
  text.set("third");
  EXPECT_EQ(text.get(), "third");
  EXPECT_EQ(text.with([](std::string& value) {
    value += "!";
    return value.size();
  }),
            6u);
  const Guarded<std::string>& view = text;
  EXPECT_EQ(view.with([](const std::string& value) { return value; }), "third!");
  EXPECT_EQ(Guarded<int>().get(), 0) << "a default value is value-initialised";
}

// Read-modify-write through `with` is one step: no increment is lost between threads.
TEST(Guarded, UpdatesFromSeveralThreadsAreNotLost) {
  Guarded<int> count;
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < kEach; ++i) count.with([](int& value) { ++value; });
      });
    }
  }
  EXPECT_EQ(count.get(), kThreads * kEach);
}

// A replaced value may reach back into the same slot when it goes (a provider's destructor
// asking for the current provider): it must be destroyed after the lock is released.
TEST(Guarded, ReplacedValueIsDestroyedOutsideTheLock) {
  struct Probe {
    Guarded<std::shared_ptr<Probe>>* slot = nullptr;
    bool* sawNext = nullptr;
    ~Probe() {
      if (slot) *sawNext = slot->get() != nullptr;
    }
  };
  Guarded<std::shared_ptr<Probe>> slot;
  bool sawNext = false;
  slot.set(std::make_shared<Probe>(Probe{&slot, &sawNext}));
  slot.set(std::make_shared<Probe>());
  EXPECT_TRUE(sawNext);
}

}  // namespace
}  // namespace quendrile::dispatch
