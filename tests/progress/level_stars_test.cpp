// Stars of a completed level and the per-level table they come from.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/core/preference_store.h"
#include "progress/level_stars.h"
#include "progress/progress_keys.h"

namespace rr {
namespace {

// Both thresholds are inclusive, and the crash penalty comes off the stars the time has earned:
// 120 s left earns three, ten crashes make it two. The cases sit on each side of every step, at 19
// and 20 s, 39 and 40 s, and 9 and 10 crashes.
TEST(LevelStars, TimeLeftGivesOneToThreeAndTenCrashesTakeOneAway) {
  const StarSeconds level{.two = 20, .three = 40};
  struct Case {
    int seconds_left, hard_crashes, stars;
    const char* why;
  };
  const Case cases[] = {
      {0, 0, 1, "completed in the last second: still one star"},
      {19, 0, 1, "one second short of the second star"},
      {20, 0, 2, "at the two-star threshold"},
      {39, 9, 2, "nine crashes cost nothing"},
      {40, 0, 3, "at the three-star threshold"},
      {120, 10, 2, "ten crashes take the third star"},
      {20, 10, 1, "... or the second"},
      {0, 25, 1, "never fewer than one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(earned_stars(level, c.seconds_left, c.hard_crashes), c.stars);
  }
}

// rate_completion() only reads the store: it returns the key, the stars of this run and the better
// of those and the saved ones. Saving is the caller's step, done here with set_int(), and without
// it the next rating would know nothing of this run.
TEST(LevelStars, TheBestIsKeptInKeysOfTheirOwn) {
  PreferenceStore store;
  const TransportLevelRow& level3 = *level_table::transport_level(3);
  StarsEarned fast = rate_completion(store, 3, 1, level3.stars.three, 0);
  EXPECT_EQ(fast.key, "LevelStars3");
  EXPECT_EQ(fast.earned, 3);
  EXPECT_EQ(fast.best, 3);
  store.set_int(fast.key, fast.best);
  // No seconds left earns one star, but the 3 saved just above is higher and comes back as best.
  const StarsEarned slow = rate_completion(store, 3, 1, 0, 0);
  EXPECT_EQ(slow.earned, 1);
  EXPECT_EQ(slow.best, 3) << "a slower run keeps the best";

  // In ring mode the third argument picks the ring and its key; for the transport level above, the
  // key came from the second argument, 3, and not from the 1 after it.
  const StarsEarned ring = rate_completion(store, kStageRingMode, 2, level_table::ring_level(2)->stars.two, 0);
  EXPECT_EQ(ring.key, "RingStars2");
  EXPECT_EQ(ring.earned, 2);
  // An empty key means there is nothing to save, so a caller must test it before writing.
  EXPECT_TRUE(rate_completion(store, kStageIslandMode, 1, 60, 0).key.empty()) << "the island has no stars";
  EXPECT_TRUE(rate_completion(store, kStageRingMode, 99, 60, 0).key.empty()) << "no such ring level";
  EXPECT_EQ(store.get_int(keys::best_level_stars(1), keys::kBestStarsAbsent), 0) << "never completed";
  // The one entry is the LevelStars3 written above; the two stars rated for ring 2 have left no
  // key.
  EXPECT_EQ(store.entries().size(), 1u) << "rating writes nothing itself";
}

// The compiled table is the city description's: a changed figure there reaches the game.
TEST(LevelTable, IsTheCityDescriptionsTable) {
  std::ifstream in(std::string(RINGROAD_SOURCE_DIR) + "/assets/city/city.json");
  std::stringstream text;
  text << in.rdbuf();
  // If the file cannot be read the text is empty and parse() throws, so a wrong source folder
  // fails the test.
  const auto city = nlohmann::json::parse(text.str());
  const auto& transport = city["levels"]["transport"];
  // This has to stop the test on a mismatch, since the loop indexes the constant JSON array
  // without a bounds check.
  ASSERT_EQ(transport.size(), static_cast<size_t>(level_table::kTransportLevels));
  for (int level = 1; level <= level_table::kTransportLevels; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    // Levels count from 1 and the array from 0, so level 3 is element 2; the row's own level
    // number is compared to catch rows out of order.
    const auto& row = transport[static_cast<size_t>(level - 1)];
    const TransportLevelRow& compiled = *level_table::transport_level(level);
    EXPECT_EQ(row["level"].get<int>(), level);
    EXPECT_EQ(compiled.goal, row["goal"].get<int>());
    EXPECT_EQ(compiled.route_start, row["route_start"].get<int>());
    EXPECT_EQ(compiled.seconds, row["seconds"].get<int>());
    EXPECT_EQ(compiled.margin, row["margin"].get<double>());
    EXPECT_EQ(compiled.stars.two, row["stars"][0].get<int>());
    EXPECT_EQ(compiled.stars.three, row["stars"][1].get<int>());
    // The strict order leaves room for a two-star result and keeps the three-star mark below the
    // level's full time.
    EXPECT_LT(compiled.stars.two, compiled.stars.three);
    EXPECT_LT(compiled.stars.three, compiled.seconds);
  }
  ASSERT_EQ(city["ring_mode"]["targets"].size(), static_cast<size_t>(level_table::kRingLevels));
  for (int ring = 1; ring <= level_table::kRingLevels; ++ring)
    EXPECT_EQ(level_table::ring_level(ring)->target, city["ring_mode"]["targets"][static_cast<size_t>(ring - 1)].get<int>());
  EXPECT_EQ(level_table::kRingModeSeconds, city["levels"]["ring_seconds"].get<int>());
  EXPECT_EQ(level_table::kIslandModeSeconds, city["levels"]["island_seconds"].get<int>());
}

}  // namespace
}  // namespace rr
