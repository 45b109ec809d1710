// The slot table behind the engine's and the renderer's handles: stale and foreign handles stop
// resolving, a taken value comes out whole, and both index conventions address the same slots.

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/handle.h"
#include "platform/core/slot_map.h"

namespace rr {
namespace {

// Stands for the second handle convention. The table for this type is declared without the
// trailing 0 that SlotId's table passes, so its first slot gets index 1 and a zeroed handle
// resolves to nothing.
struct OneBasedId {  // index 0 names nothing
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
};

TEST(SlotMap, StaleAndForeignHandlesStopResolvingWhileReusedSlotsServeTheNewValue) {
  SlotMap<SlotId, std::unique_ptr<int>, 0> table;
  // In this table the caller numbers the handles (10, 11, then 12 for the reuse); the one-based
  // table below gets no number and has to make its own.
  SlotId first = table.insert(std::make_unique<int>(1), 10);
  SlotId second = table.insert(std::make_unique<int>(2), 11);
  EXPECT_EQ(first.index, 0u) << "a SlotId's index is the slot itself";
  ASSERT_TRUE(table.get(second));
  EXPECT_EQ(**table.get(second), 2);

  // Taking moves the value out and frees the slot, which is why the next insert lands on the same
  // index.
  std::optional<std::unique_ptr<int>> taken = table.take(first);
  ASSERT_TRUE(taken && *taken);
  EXPECT_EQ(**taken, 1) << "handed over whole, to outlive its handles";
  EXPECT_FALSE(table.get(first));
  EXPECT_FALSE(table.take(first)) << "taken once";

  SlotId reused = table.insert(std::make_unique<int>(3), 12);
  EXPECT_EQ(reused.index, first.index) << "the freed slot is used again";
  EXPECT_FALSE(table.get(first)) << "the old handle does not reach the new value";
  EXPECT_FALSE(table.get(SlotId{reused.index, 99})) << "a handle numbered elsewhere does not resolve";
  EXPECT_FALSE(table.get(SlotId{})) << "no handle";
  // Live values only: the second one and the one in the reused slot.
  EXPECT_EQ(table.size(), 2u);

  int visited = 0;
  table.for_each([&](SlotId, std::unique_ptr<int>& value) { visited += *value; });
  // 2 + 3; the value 1 left the table with take, so the walk must not meet it.
  EXPECT_EQ(visited, 5);
}

TEST(SlotMap, OneBasedHandlesCountTheirOwnGenerations) {
  SlotMap<OneBasedId, int> table;
  OneBasedId a = table.insert(7);
  EXPECT_EQ(a.index, 1u);
  EXPECT_FALSE(table.get(OneBasedId{})) << "index 0 names nothing";
  EXPECT_TRUE(table.remove(a));
  OneBasedId b = table.insert(8);
  EXPECT_EQ(b.index, a.index);
  EXPECT_NE(b.generation, a.generation);
  EXPECT_FALSE(table.get(a));
  ASSERT_TRUE(table.get(b));
  EXPECT_EQ(*table.get(b), 8);
  // The result points at the stored value itself, so it can be compared by address with what get
  // returns.
  const int* found = table.find_first([](int value) { return value == 8; });
  EXPECT_EQ(found, table.get(b));
}

}  // namespace
}  // namespace rr
