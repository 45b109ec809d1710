// The save under hard kills: a child process plays as a player would, completing the highest
// unlocked transport level in the level scene and buying the cheapest bus it does not own through
// the garage's Buy button, over and over, and is killed with SIGKILL at random moments. After each
// kill the save must open as it is and hold every coin earned: the balance plus the prices of the
// buses bought equals the starting balance plus 550 for every level unlocked, exactly (a kill
// between two writes of one change would show as a difference). The kills stop after 150 or 25 s,
// whichever comes first.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <thread>

#include "menu/menu_world.h"
#include "menugen/menu_generator.h"
#include "play/play_world.h"
#include "progress/level_table.h"

namespace rr {
namespace {
using testing::MenuWorld;
using testing::PlayWorld;

constexpr std::int64_t kStartCoins = 200000;  // enough for every bus, so most rounds buy one
constexpr std::int64_t kLevelCoins = 550;

void complete_level(PlayWorld& world, int level) {
  const TransportLevelRow& row = *level_table::transport_level(level);
  const int first = row.route_start, goal = row.goal;
  for (int entry = first; entry < first + goal; ++entry) {
    world.touch(PlayWorld::pick_path(entry));
    world.frame();
    world.enter(PlayWorld::drop_path(entry));
    world.frame();
  }
}

int first_bus_not_owned(PreferenceStore& store) {
  for (int bus = 0; bus < keys::kBusCount; ++bus)
    if (store.get_int(keys::bus_status(bus)) != keys::kBusOwned) return bus;
  return -1;
}

// The highest unlocked level played to its complete page; false once all ten are done.
bool play_next_level(const std::string& path) {
  PlayWorld world;
  world.engine.set_store(std::make_unique<PreferenceStore>(path));
  const auto level = static_cast<int>(world.store().get_int(keys::kUnlockedLevels, keys::kUnlockedLevelsAbsent));
  if (level > PlayWorld::kLevels) return false;
  SelectionState::StageSelection = level;
  world.start();
  complete_level(world, level);
  world.run(2.2);
  return true;
}

// The garage: the carousel stepped to the first bus not owned, then Buy; false when none is left.
bool buy_next_bus(const std::string& path) {
  MenuWorld w(path);
  w.open_menu();
  const int bus = first_bus_not_owned(w.store());
  if (bus < 0) return false;
  w.menu().SelectLevels(1);
  w.find("Canvas/StartPanel")->set_active(false);
  w.find("Canvas/Garage")->set_active(true);
  w.frame();
  while (w.menu().busSelector < bus) w.click("Canvas/Garage/Next");
  w.click("Canvas/Garage/Buy");
  return true;
}

[[noreturn]] void play_until_done(const std::string& path) {
  bool more = true;
  while (more) {
    more = play_next_level(path);
    more = buy_next_bus(path) || more;
  }
  ::_exit(0);
}

struct SaveWorth {
  std::int64_t coins_and_buses = 0;  // balance plus the prices of the buses owned
  std::int64_t earned = 0;           // what the unlocked levels paid on top of the starting balance
  bool finished = false;             // every level done and every bus owned
  int errors = 0;                    // error lines while opening
};

SaveWorth look_at_save(const std::string& path) {
  LogMute mute;
  LogCapture log;
  PreferenceStore store(path);
  SaveWorth worth;
  worth.errors = static_cast<int>(log.count(LogLevel::error));
  worth.coins_and_buses = store.get_int(keys::kTotalScores);
  for (int bus = 0; bus < keys::kBusCount; ++bus)
    if (store.get_int(keys::bus_status(bus)) == keys::kBusOwned) worth.coins_and_buses += menugen::kBusPrices[bus];
  const std::int64_t unlocked = store.get_int(keys::kUnlockedLevels, keys::kUnlockedLevelsAbsent);
  worth.earned = kStartCoins + kLevelCoins * (unlocked - 1);
  worth.finished = unlocked > PlayWorld::kLevels && first_bus_not_owned(store) < 0;
  return worth;
}

void start_save(const std::string& path) {
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
  PreferenceStore store(path);
  store.set_int(keys::kFirstRun, keys::kFirstRunDone);
  store.set_int(keys::kTotalScores, static_cast<int>(kStartCoins));
}

pid_t start_player(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) play_until_done(path);
  return child;
}

TEST(SaveUnderKills, EveryCoinEarnedOrSpentIsKeptThroughKillsAtAnyMoment) {
  testing::TempFolder folder;
  const std::string path = PreferenceStore::path_in(folder.file("save"));

  // One undisturbed evening first: how long a full save takes, and that it ends as it should.
  start_save(path);
  const auto begun = std::chrono::steady_clock::now();
  const pid_t whole = start_player(path);
  ASSERT_GT(whole, 0);
  int status = 0;
  ::waitpid(whole, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the undisturbed player failed";
  const double full_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  const SaveWorth done = look_at_save(path);
  ASSERT_TRUE(done.finished);
  ASSERT_EQ(done.coins_and_buses, done.earned);

  // Then kills at random moments of that span, on one save until it is finished, then a new one.
  std::mt19937 random(20270103);
  std::uniform_real_distribution<double> moment(0.0, full_seconds);
  // 25 s is plenty on a quick build; a slow one (the sanitizers, a small machine) goes on until
  // it has the fifteen kills the check below needs, within three minutes.
  const auto started = std::chrono::steady_clock::now();
  const auto give_up = started + std::chrono::seconds(25), hard_stop = started + std::chrono::seconds(180);
  int kills = 0, lost_rounds = 0, saves = 1;
  std::int64_t lost_coins = 0;
  start_save(path);
  auto go_on = [&] {
    const auto now = std::chrono::steady_clock::now();
    return kills < 150 && (now < give_up || (kills < 15 && now < hard_stop));
  };
  while (go_on()) {
    const pid_t child = start_player(path);
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) ++kills;
    const SaveWorth worth = look_at_save(path);
    EXPECT_EQ(worth.errors, 0) << "the save after kill " << kills << " did not open cleanly";
    if (worth.coins_and_buses != worth.earned) {
      ++lost_rounds;
      lost_coins += worth.earned - worth.coins_and_buses;
      start_save(path);  // start over, so one loss is not counted again at every later kill
      ++saves;
    } else if (worth.finished) {
      start_save(path);
      ++saves;
    }
  }
  std::printf("save-kills: %d kills over %d saves (a full save takes %.2f s), %d with coins lost, %lld coins lost\n",
              kills, saves, full_seconds, lost_rounds, static_cast<long long>(lost_coins));
  EXPECT_GE(kills, 15) << "too few kills to say much";
  EXPECT_EQ(lost_rounds, 0);
  EXPECT_EQ(lost_coins, 0);
}

}  // namespace
}  // namespace rr
