// The whole game from a fresh install, played by scripted touches through the UI's hit test as a
// player would play it: the consent page and the first interstitial, level 1 with the first bus
// and the autopilot at the wheel, a bus bought once the coins allow, ring and island mode, every
// result page and its buttons, the pause page's way back and the exit page. A second start on the
// same save shows neither the consent page nor the first-start ad, and keeps the mute.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "flow/game_session.h"
#include "menu/menu_manager.h"
#include "platform/device/phone_services.h"
#include "platform/present/ui/widgets.h"
#include "play/car_collision.h"
#include "play/game_manager.h"
#include "play/level_data.h"
#include "play/level_scripts.h"
#include "play/level_timer.h"
#include "play/star_row.h"
#include "progress/level_stars.h"
#include "progress/desktop_settings.h"
#include "progress/progress_keys.h"

namespace rr::flow {
namespace {

constexpr int kMenuScene = 1;
constexpr int kLevelScene = 2;
constexpr int kLevelCoins = 550;  // banked for each completed transport level

// ---- menu and level pages, by object path ----
constexpr const char* kStartPage = "Canvas/StartPanel";
constexpr const char* kStartPlay = "Canvas/StartPanel/Play";
constexpr const char* kModes = "Canvas/ModeSelection";
constexpr const char* kTransportMode = "Canvas/ModeSelection/Transport";
constexpr const char* kRingMode = "Canvas/ModeSelection/Ring";
constexpr const char* kIslandMode = "Canvas/ModeSelection/Island";
constexpr const char* kLevelPage = "Canvas/LevelPage";
constexpr const char* kRingPage = "Canvas/RingPage";
constexpr const char* kGarage = "Canvas/Garage";
constexpr const char* kGarageNext = "Canvas/Garage/Next";
constexpr const char* kGaragePrev = "Canvas/Garage/Prev";
constexpr const char* kGarageSelect = "Canvas/Garage/Select";
constexpr const char* kGarageBuy = "Canvas/Garage/Buy";
constexpr const char* kGarageBack = "Canvas/Garage/Back";
constexpr const char* kConsentPage = "Canvas/AcceptPage";
constexpr const char* kConsentClose = "Canvas/AcceptPage/Box/Close";
constexpr const char* kConsentAccept = "Canvas/AcceptPage/Box/Accept";
constexpr const char* kExitPage = "Canvas/ExitPage";
constexpr const char* kStartSettings = "Canvas/StartPanel/Settings";
constexpr const char* kSoundOn = "Canvas/SettingsPage/Box/Sound/SndOn";
constexpr const char* kSoundOff = "Canvas/SettingsPage/Box/Sound/SndOff";
constexpr const char* kSettingsClose = "Canvas/SettingsPage/Box/Close";
constexpr const char* kExitYes = "Canvas/ExitPage/Box/Yes";

constexpr const char* kTransportInstructions = "Canvas/TransportInstructions";
constexpr const char* kRingInstructions = "Canvas/RingInstructions";
constexpr const char* kIslandInstructions = "Canvas/IslandInstructions";
constexpr const char* kPauseButton = "Canvas/GamePlay/Pause";
constexpr const char* kPauseMenu = "Canvas/PausePanel/Menu";
constexpr const char* kCompletePage = "Canvas/CompletePanel";
constexpr const char* kCompleteNext = "Canvas/CompletePanel/Next";
constexpr const char* kCompleteRestart = "Canvas/CompletePanel/Restart";
constexpr const char* kCompleteMenu = "Canvas/CompletePanel/Menu";
constexpr const char* kGameOverPage = "Canvas/GameOverPanel";
constexpr const char* kGameOverRestart = "Canvas/GameOverPanel/Restart";
constexpr const char* kFailPage = "Canvas/FuelEndPanel";
constexpr const char* kFailMenu = "Canvas/FuelEndPanel/Menu";
constexpr const char* kRingBack = "Canvas/RingPage/Back";

std::string level_button(int level) { return "Canvas/LevelPage/Levels/Level" + std::to_string(level); }
std::string level_lock(int level) { return "Canvas/LevelPage/Locks/Lock" + std::to_string(level); }
std::string ring_button(int ring) { return "Canvas/RingPage/Levels/Ring" + std::to_string(ring); }
std::string ring_lock(int ring) { return "Canvas/RingPage/Locks/Lock" + std::to_string(ring); }

// ---- steps ----

::testing::AssertionResult Pressed(GameSession& game, std::string_view path, double max_seconds = 10.0) {
  const ClickOutcome outcome = game.press(path, max_seconds);
  if (outcome.reached) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "could not press " << path << ": " << game.last_failure();
}

// The longest way to a scene is a level's menu button: 1 s, then on the first visit of a run 5 s
// on the loading page.
::testing::AssertionResult SceneLoaded(GameSession& game, int build_index, double max_seconds = 8.0) {
  if (game.wait_for_scene(build_index, max_seconds)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << game.last_failure();
}

::testing::AssertionResult Holds(GameSession& game, const std::function<bool()>& done, double max_seconds,
                                 std::string_view what) {
  if (game.wait_until(done, max_seconds, what)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << game.last_failure();
}

MenuManager& menu() { return *MenuManager::Instance; }

// What a text widget shows, or a note that it is missing.
std::string text_of(GameSession& game, std::string_view path) {
  const SceneObject* object = game.find(path);
  const UiText* text = object ? object->get_component<UiText>() : nullptr;
  return text ? text->text : "<no text at " + std::string(path) + ">";
}

// The garage index of the bus the level activated.
int active_bus() {
  const GameManager& level = *GameManager::instance;
  for (size_t i = 0; i < level.Bikes.size(); ++i)
    if (level.Bikes[i] && level.Bikes[i]->active_self()) return static_cast<int>(i);
  return -1;
}

// In the garage: steps the carousel to `bus` with its own buttons.
void show_bus(GameSession& game, int bus) {
  for (int step = 0; step < keys::kBusCount && menu().busSelector != bus; ++step)
    ASSERT_TRUE(Pressed(game, menu().busSelector < bus ? kGarageNext : kGaragePrev));
  ASSERT_EQ(menu().busSelector, bus) << "the carousel did not reach bus " << bus;
}

// From the garage, with an owned bus on show: Play, and the level scene is there.
void play_from_garage(GameSession& game) {
  ASSERT_TRUE(game.shown(kGarageSelect)) << "the bus on show is not owned";
  ASSERT_TRUE(Pressed(game, kGarageSelect));
  ASSERT_TRUE(SceneLoaded(game, kLevelScene));
}

// A transport level with the autopilot at the wheel, until its complete page is up.
void complete_with_autopilot(GameSession& game, int level) {
  if (game.shown(kTransportInstructions)) {
    ASSERT_TRUE(Pressed(game, "Canvas/TransportInstructions/Ok"));
  }
  ASSERT_TRUE(game.enable_autopilot()) << "the level scene has no autopilot";
  ASSERT_TRUE(Holds(game, [&] { return game.shown(kCompletePage); }, Timer::level_seconds(level) + 10.0,
                    "level " + std::to_string(level) + " complete"));
}

// In a level, as a player leaves it: pause, then the pause page's menu button.
void leave_through_pause_page(GameSession& game) {
  ASSERT_TRUE(Pressed(game, kPauseButton));
  ASSERT_TRUE(Pressed(game, kPauseMenu));
  ASSERT_TRUE(SceneLoaded(game, kMenuScene));
}

// ---- the journey ----

class FreshInstall : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(game->started()) << game->start_error(); }

  int stored(const char* key) { return game->store().get_int(key, -1); }

  // The start scene opens the menu; a first start shows the consent page, and one interstitial
  // once the player has accepted.
  void first_start_shows_consent_and_ad() {
    GameSession& g = *game;
    ASSERT_TRUE(SceneLoaded(g, kMenuScene));
    ASSERT_NE(MenuManager::Instance.get(), nullptr) << "the menu scene has no MenuManager";
    EXPECT_TRUE(g.shown(kConsentPage));
    EXPECT_FALSE(g.wait_until([&] { return g.ad_showing(); }, 3.0, "an ad over the consent page"))
        << "an ad before the player accepted the terms and the privacy policy";
    EXPECT_FALSE(g.click(kStartPlay).reached) << "the start page's Play was pressed through the consent page";

    // Both links open in the browser; the page stays until it is closed.
    ASSERT_TRUE(Pressed(g, "Canvas/AcceptPage/Box/Terms"));
    ASSERT_TRUE(Pressed(g, "Canvas/AcceptPage/Box/Privacy"));
    std::vector<std::string> opened;
    for (const PhoneCall& call : g.phone().calls())
      if (call.kind == PhoneCallKind::open_address && call.accepted) opened.push_back(call.address);
    EXPECT_EQ(opened.size(), 2u);
    for (const std::string& address : opened) EXPECT_EQ(address.rfind("https://", 0), 0u) << address;
    EXPECT_TRUE(g.shown(kConsentPage));
    ASSERT_TRUE(Pressed(g, kConsentAccept));
    EXPECT_FALSE(g.shown(kConsentPage));
    EXPECT_EQ(stored(keys::kFirstRun), keys::kFirstRunDone);
    EXPECT_TRUE(Holds(g, [&] { return g.ad_showing(); }, 5.0, "the first-start interstitial"));
    ASSERT_TRUE(g.wait_out_ad()) << g.last_failure();
  }

  // Level 1 with bus 0 (level 2 is behind its lock); the autopilot completes it; Next.
  void level_1_with_bus_0_then_next() {
    GameSession& g = *game;
    ASSERT_TRUE(Pressed(g, kStartPlay));
    EXPECT_TRUE(g.shown(kModes));
    EXPECT_FALSE(g.shown(kStartPage));
    ASSERT_TRUE(Pressed(g, kTransportMode));
    ASSERT_TRUE(g.shown(kLevelPage));
    const ClickOutcome locked = g.click(level_button(2));
    EXPECT_FALSE(locked.reached) << locked.describe();
    EXPECT_EQ(locked.landed_on.rfind(level_lock(2), 0), 0u) << locked.describe();
    EXPECT_TRUE(g.shown(kLevelPage)) << "a locked level button opened the garage";
    EXPECT_FALSE(g.shown(kGarage));
    ASSERT_TRUE(Pressed(g, level_button(1)));
    ASSERT_TRUE(g.shown(kGarage));
    EXPECT_EQ(SelectionState::StageSelection, 1);
    EXPECT_TRUE(g.shown("BikeCam")) << "the garage camera is not on";
    EXPECT_EQ(menu().busSelector, 0);

    // A drag across the screen turns the turntable and presses nothing.
    const ObjectRotate& turntable = *g.find("Garage/Turntable")->get_component<ObjectRotate>();
    const float yaw_before = turntable.x;
    const Vec2 centre = g.engine().input().screen_size() * 0.5f;
    g.drag(centre - Vec2(200.0f, 0.0f), centre + Vec2(200.0f, 0.0f), 0.5);
    EXPECT_LT(turntable.x, yaw_before - 10.0f) << "a drag to the right did not turn the bus";
    EXPECT_TRUE(g.shown(kGarage));
    EXPECT_EQ(g.scene_index(), kMenuScene);
    EXPECT_EQ(menu().busSelector, 0);
    ASSERT_NO_FATAL_FAILURE(play_from_garage(g));
    EXPECT_EQ(stored(keys::kSelectBus), 0);
    EXPECT_EQ(active_bus(), 0);
    ASSERT_NO_FATAL_FAILURE(complete_with_autopilot(g, 1));
    EXPECT_EQ(stored(keys::kTotalScores), kLevelCoins);
    EXPECT_EQ(stored(keys::kUnlockedLevels), 2);
    // The complete page as the player reads it, against the save.
    g.frame();
    EXPECT_EQ(text_of(g, "Canvas/CompletePanel/Earned"), std::to_string(kLevelCoins));
    EXPECT_EQ(text_of(g, "Canvas/CompletePanel/Total"), "Total Scores : " + std::to_string(kLevelCoins));
    const int stars = stored(keys::best_level_stars(1).c_str());
    EXPECT_GE(stars, 1);
    EXPECT_EQ(g.find("Canvas/CompletePanel/Stars")->get_component<StarRow>()->shown(), stars);

    // Next: back at the transport level page, level 2 open, "lc" written back.
    ASSERT_TRUE(Pressed(g, kCompleteNext, 30.0));
    ASSERT_TRUE(SceneLoaded(g, kMenuScene));
    EXPECT_TRUE(g.shown(kLevelPage));
    EXPECT_FALSE(g.shown(kStartPage));
    EXPECT_FALSE(g.shown(kConsentPage)) << "the consent page came back";
    EXPECT_EQ(stored(keys::kLastLevelContinued), 0);
    EXPECT_FALSE(g.shown(level_lock(2)));
    EXPECT_TRUE(g.shown(level_lock(3)));
    EXPECT_EQ(g.find(level_button(1) + "/Stars")->get_component<StarRow>()->shown(), stars) << "the tile shows the best";
    EXPECT_EQ(text_of(g, level_lock(3) + "/Number"), "3") << "a locked tile keeps its number";
  }

  // Bus 1 costs more than one level brings in: the purchase is refused and nothing changes.
  void purchase_refused_for_want_of_coins() {
    GameSession& g = *game;
    price = menu().carsPrice.at(1);
    ASSERT_GT(price, kLevelCoins);
    ASSERT_LE(price, 3 * kLevelCoins) << "the first bus should cost two or three levels' coins";
    ASSERT_TRUE(Pressed(g, level_button(2)));
    ASSERT_NO_FATAL_FAILURE(show_bus(g, 1));
    ASSERT_TRUE(g.shown(kGarageBuy));
    EXPECT_EQ(text_of(g, "Canvas/Garage/Buy/Price"), std::to_string(price));
    EXPECT_EQ(text_of(g, "Canvas/Garage/Coins/Value"), std::to_string(kLevelCoins));
    ASSERT_TRUE(Pressed(g, kGarageBuy));
    g.frame();
    EXPECT_EQ(stored(keys::kTotalScores), kLevelCoins);
    EXPECT_TRUE(g.shown(kGarageBuy));
    EXPECT_FALSE(g.shown(kGarageSelect));
    EXPECT_TRUE(g.log().contains("BUS IS LOCKED"));
  }

  // Level 1 again from its page (an older level: coins, no unlock), then Restart on its complete
  // page, then the complete page's menu button.
  void earn_on_level_1_with_restart() {
    GameSession& g = *game;
    ASSERT_TRUE(Pressed(g, kGarageBack));
    ASSERT_TRUE(Pressed(g, level_button(1)));
    ASSERT_NO_FATAL_FAILURE(show_bus(g, 0));
    ASSERT_NO_FATAL_FAILURE(play_from_garage(g));
    ASSERT_NO_FATAL_FAILURE(complete_with_autopilot(g, 1));
    EXPECT_EQ(stored(keys::kTotalScores), 2 * kLevelCoins);
    EXPECT_EQ(stored(keys::kUnlockedLevels), 2) << "an older level unlocked another";

    const int loads = g.scene_loads();
    ASSERT_TRUE(Pressed(g, kCompleteRestart, 30.0));
    ASSERT_TRUE(SceneLoaded(g, kLevelScene));
    EXPECT_EQ(g.scene_loads(), loads + 1) << "Restart did not load the level again";
    EXPECT_EQ(SelectionState::StageSelection, 1) << "Restart plays the selection as it stands";
    EXPECT_FALSE(g.shown(kTransportInstructions)) << "a restart shows no instructions again";
    ASSERT_NO_FATAL_FAILURE(complete_with_autopilot(g, 1));
    EXPECT_EQ(stored(keys::kTotalScores), 3 * kLevelCoins);

    // Not through Next: the menu opens at its start page.
    ASSERT_TRUE(Pressed(g, kCompleteMenu, 30.0));
    ASSERT_TRUE(SceneLoaded(g, kMenuScene));
    EXPECT_TRUE(g.shown(kStartPage));
  }

  // Now the coins allow: buy bus 1 and take it to level 2; leave through the pause page.
  void buy_bus_1_for_level_2() {
    GameSession& g = *game;
    ASSERT_TRUE(Pressed(g, kStartPlay));
    ASSERT_TRUE(Pressed(g, kTransportMode));
    ASSERT_TRUE(Pressed(g, level_button(2)));
    ASSERT_NO_FATAL_FAILURE(show_bus(g, 1));
    ASSERT_TRUE(Pressed(g, kGarageBuy));
    ASSERT_TRUE(Holds(g, [&] { return g.shown(kGarageSelect); }, 1.0, "the select button of the bought bus"));
    EXPECT_FALSE(g.shown(kGarageBuy));
    EXPECT_EQ(stored(keys::kTotalScores), 3 * kLevelCoins - price);
    g.frame();
    EXPECT_EQ(text_of(g, "Canvas/Garage/Coins/Value"), std::to_string(3 * kLevelCoins - price));
    ASSERT_NO_FATAL_FAILURE(play_from_garage(g));
    EXPECT_EQ(SelectionState::StageSelection, 2);
    EXPECT_EQ(stored(keys::kSelectBus), 1);
    EXPECT_EQ(active_bus(), 1);
    ASSERT_TRUE(Pressed(g, "Canvas/TransportInstructions/Ok"));
    EXPECT_FALSE(g.shown("Canvas/GamePlay/DriveButtons/Pad")) << "on-screen pedals with the keyboard controls";
    g.run_seconds(2.0);
    ASSERT_NO_FATAL_FAILURE(leave_through_pause_page(g));
    EXPECT_TRUE(g.shown(kStartPage));
  }

  // Ring level 1 (ring level 2 is locked) and the island, each left through the pause page.
  void ring_and_island_once() {
    GameSession& g = *game;
    ASSERT_TRUE(Pressed(g, kStartPlay));
    ASSERT_TRUE(Pressed(g, kRingMode));
    ASSERT_TRUE(g.shown(kRingPage));
    EXPECT_FALSE(g.click(ring_button(2)).reached) << "ring level 2 is not unlocked";
    EXPECT_TRUE(g.shown(ring_lock(2)));
    ASSERT_TRUE(Pressed(g, ring_button(1)));
    EXPECT_EQ(SelectionState::StageSelection, kStageRingMode);
    EXPECT_EQ(SelectionState::RingSelection, 1);
    EXPECT_EQ(menu().busSelector, 1) << "the garage shows the last chosen bus";
    ASSERT_NO_FATAL_FAILURE(play_from_garage(g));
    ASSERT_TRUE(Pressed(g, "Canvas/RingInstructions/Ok"));
    EXPECT_FALSE(g.shown(kRingInstructions));
    g.run_seconds(2.0);
    ASSERT_NO_FATAL_FAILURE(leave_through_pause_page(g));

    ASSERT_TRUE(Pressed(g, kStartPlay));
    ASSERT_TRUE(Pressed(g, kIslandMode));
    EXPECT_EQ(SelectionState::StageSelection, kStageIslandMode);
    ASSERT_NO_FATAL_FAILURE(play_from_garage(g));
    ASSERT_TRUE(Pressed(g, "Canvas/IslandInstructions/Ok"));
    EXPECT_FALSE(g.shown(kIslandInstructions));
    g.run_seconds(2.0);
    ASSERT_NO_FATAL_FAILURE(leave_through_pause_page(g));
  }

  // The back key opens the exit page; Yes sends the app to the background and ends it.
  void back_key_and_yes_end_the_app() {
    GameSession& g = *game;
    g.back_key();
    ASSERT_TRUE(g.shown(kExitPage));
    g.back_key();
    EXPECT_FALSE(g.shown(kExitPage)) << "the back key again closes the page";
    g.back_key();
    ASSERT_TRUE(g.shown(kExitPage));
    ASSERT_TRUE(Pressed(g, "Canvas/ExitPage/Box/No"));
    EXPECT_FALSE(g.shown(kExitPage));
    EXPECT_FALSE(g.engine().quit_requested());
    g.back_key();
    ASSERT_TRUE(g.shown(kExitPage)) << "after No the back key opens the page again";
    ASSERT_TRUE(Pressed(g, kExitYes));
    g.frame();
    EXPECT_TRUE(g.engine().quit_requested());
    EXPECT_EQ(g.engine().exit_status(), 0);
    const std::vector<PhoneCall>& calls = g.phone().calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].kind, PhoneCallKind::move_task_to_back);
    EXPECT_EQ(calls.back().kind, PhoneCallKind::finish);
  }

  TempDataDir data;
  std::unique_ptr<GameSession> game = std::make_unique<GameSession>(data.path());
  int price = 0;  // of bus 1, as the menu scene sets it
};

TEST_F(FreshInstall, ThroughEveryModeToTheExitPage) {
  ASSERT_NO_FATAL_FAILURE(first_start_shows_consent_and_ad());
  ASSERT_NO_FATAL_FAILURE(level_1_with_bus_0_then_next());
  ASSERT_NO_FATAL_FAILURE(purchase_refused_for_want_of_coins());
  ASSERT_NO_FATAL_FAILURE(earn_on_level_1_with_restart());
  ASSERT_NO_FATAL_FAILURE(buy_bus_1_for_level_2());
  ASSERT_NO_FATAL_FAILURE(ring_and_island_once());
  ASSERT_NO_FATAL_FAILURE(back_key_and_yes_end_the_app());
  std::printf("whole game: %.0f s of frames\n", game->seconds_run());
  game.reset();

  // What the save on disk holds after it all.
  PreferenceStore saved(PreferenceStore::path_in(data.path().string()));
  struct KeyCase {
    std::string key;
    int value;  // -1: absent
    const char* why;
  };
  const KeyCase expected[] = {
      {keys::kTotalScores, 3 * kLevelCoins - price, "three level-1 completions, one bus"},
      {keys::kUnlockedLevels, 2, "level 1 completed; its later runs unlock nothing"},
      {keys::kUnlockedRingLevels, 1, "no ring level completed"},
      {keys::kHighScores, 0, "ring mode left through the pause page: nothing banked"},
      {keys::kIslandHighScores, 0, "the island left the same way"},
      {keys::bus_status(0), keys::kBusOwned, "bus 0 is always owned"},
      {keys::bus_status(1), keys::kBusOwned, "bought"},
      {keys::bus_status(2), -1, "never bought"},
      {keys::bus_status(9), -1, "never bought"},
      {keys::kSelectBus, 1, "the bought bus was played last"},
      {keys::kFirstRun, keys::kFirstRunDone, "the first start is done"},
      {keys::kLastLevelContinued, 0, "written back after the return through Next"},
      {keys::kSessionCount, 1, "one app start"},
  };
  for (const KeyCase& c : expected) {
    SCOPED_TRACE(c.key + ": " + c.why);
    EXPECT_EQ(saved.get_int(c.key, -1), c.value);
  }
}

// The other result pages: a ring level to its end (completed and left through Next, or timed out
// and left through the game-over page's menu button), the island's game-over page at time-up and
// its Restart, and a transport level's fail page when nobody drives.
TEST_F(FreshInstall, RingCompleteIslandTimeUpAndTransportFail) {
  ASSERT_NO_FATAL_FAILURE(first_start_shows_consent_and_ad());
  GameSession& g = *game;

  // Ring level 1 by autopilot. Reaching the ring target completes it, and Next returns to the ring
  // level page with ring level 2 open; missing it ends in the game-over page, which banks the
  // score as the ring high score, and its menu button returns to the start page.
  ASSERT_TRUE(Pressed(g, kStartPlay));
  ASSERT_TRUE(Pressed(g, kRingMode));
  ASSERT_TRUE(Pressed(g, ring_button(1)));
  ASSERT_NO_FATAL_FAILURE(play_from_garage(g));
  ASSERT_TRUE(Pressed(g, "Canvas/RingInstructions/Ok"));
  ASSERT_TRUE(g.enable_autopilot());
  ASSERT_TRUE(Holds(g, [&] { return g.shown(kCompletePage) || g.shown(kGameOverPage); },
                    Timer::level_seconds(kStageRingMode) + 60.0, "the end of ring level 1"));
  const int ring_coins = stored(keys::kTotalScores);
  const int ring_score = CarCollision::Instance->currentScoresCounter;
  EXPECT_EQ(ring_coins, ring_score) << "the ring level banked something else than its score";
  int ring_high = 0;
  if (g.shown(kCompletePage)) {
    std::printf("ring level 1: target reached, %d coins\n", ring_coins);
    g.frame();
    const int target = LevelData::Instance->targetRings;
    EXPECT_EQ(text_of(g, "Canvas/GamePlay/RingCount/Value"), std::to_string(target) + "/" + std::to_string(target));
    EXPECT_EQ(text_of(g, "Canvas/CompletePanel/Earned"), std::to_string(ring_coins)) << "the page's score is what was banked";
    EXPECT_EQ(text_of(g, "Canvas/CompletePanel/Total"), "Total Scores : " + std::to_string(ring_coins));
    EXPECT_EQ(g.find("Canvas/CompletePanel/Stars")->get_component<StarRow>()->shown(), stored(keys::best_ring_stars(1).c_str()));
    EXPECT_EQ(stored(keys::kUnlockedRingLevels), 2);
    EXPECT_EQ(SelectionState::RingSelection, 2);
    ASSERT_TRUE(Pressed(g, kCompleteNext, 30.0));
    ASSERT_TRUE(SceneLoaded(g, kMenuScene));
    EXPECT_TRUE(g.shown(kRingPage));
    EXPECT_FALSE(g.shown(kStartPage));
    EXPECT_EQ(stored(keys::kLastLevelContinued), 0);
    EXPECT_FALSE(g.shown(ring_lock(2)));
    EXPECT_TRUE(g.shown(ring_lock(3)));
    ASSERT_TRUE(Pressed(g, kRingBack));
  } else {
    // Worth knowing when it happens: the return through Next from ring mode went untried.
    std::printf("ring level 1: the autopilot collected %d of %d rings; time up with %d coins\n",
                LevelData::Instance->RingCount, LevelData::Instance->targetRings, ring_score);
    ring_high = ring_score;
    EXPECT_EQ(stored(keys::kHighScores), ring_high);
    EXPECT_EQ(stored(keys::kUnlockedRingLevels), 1);
    EXPECT_EQ(text_of(g, "Canvas/GameOverPanel/Highest"), "Highest Scores : " + std::to_string(ring_high));
    ASSERT_TRUE(Pressed(g, "Canvas/GameOverPanel/Menu", 30.0));
    ASSERT_TRUE(SceneLoaded(g, kMenuScene));
    EXPECT_TRUE(g.shown(kStartPage));
    ASSERT_TRUE(Pressed(g, kStartPlay));
  }

  // The island until its time is up: the score is banked and becomes the island high score.
  ASSERT_TRUE(Pressed(g, kIslandMode));
  ASSERT_NO_FATAL_FAILURE(play_from_garage(g));
  ASSERT_TRUE(Pressed(g, "Canvas/IslandInstructions/Ok"));
  ASSERT_TRUE(g.enable_autopilot());
  // Rings add time, so the run may last beyond the countdown's own length.
  ASSERT_TRUE(Holds(g, [&] { return g.shown(kGameOverPage); }, Timer::level_seconds(kStageIslandMode) + 120.0,
                    "the island's game-over page"));
  const int island_score = CarCollision::Instance->currentScoresCounter;
  EXPECT_EQ(stored(keys::kIslandHighScores), island_score);
  EXPECT_EQ(text_of(g, "Canvas/GameOverPanel/Score"), std::to_string(island_score));
  EXPECT_EQ(text_of(g, "Canvas/GameOverPanel/Highest"), "Highest Scores : " + std::to_string(stored(keys::kIslandHighScores)));
  EXPECT_EQ(text_of(g, "Canvas/GameOverPanel/Total"), "Total Scores : " + std::to_string(stored(keys::kTotalScores)));
  EXPECT_EQ(stored(keys::kTotalScores), ring_coins + island_score);
  EXPECT_EQ(stored(keys::kHighScores), ring_high) << "the island's score went to the ring high score";

  // Restart from the game-over page: the island again, without its instructions.
  const int loads = g.scene_loads();
  ASSERT_TRUE(Pressed(g, kGameOverRestart, 30.0));
  ASSERT_TRUE(SceneLoaded(g, kLevelScene));
  EXPECT_EQ(g.scene_loads(), loads + 1) << "Restart did not load the level again";
  EXPECT_EQ(SelectionState::StageSelection, kStageIslandMode);
  EXPECT_FALSE(g.shown(kIslandInstructions));
  EXPECT_FALSE(g.shown(kGameOverPage));
  ASSERT_NO_FATAL_FAILURE(leave_through_pause_page(g));

  // Level 1 with nobody at the wheel: the fail page at time-up, nothing banked, then its menu button.
  const int coins_before = stored(keys::kTotalScores);
  ASSERT_TRUE(Pressed(g, kStartPlay));
  ASSERT_TRUE(Pressed(g, kTransportMode));
  ASSERT_TRUE(Pressed(g, level_button(1)));
  ASSERT_NO_FATAL_FAILURE(play_from_garage(g));
  ASSERT_TRUE(Pressed(g, "Canvas/TransportInstructions/Ok"));
  ASSERT_TRUE(Holds(g, [&] { return g.shown(kFailPage); }, Timer::level_seconds(1) + 10.0, "the fail page"));
  EXPECT_FALSE(g.shown(kCompletePage));
  EXPECT_EQ(stored(keys::kTotalScores), coins_before);
  EXPECT_EQ(stored(keys::kUnlockedLevels), 1);
  ASSERT_TRUE(Pressed(g, kFailMenu, 30.0));
  ASSERT_TRUE(SceneLoaded(g, kMenuScene));
  EXPECT_TRUE(g.shown(kStartPage));
  std::printf("result pages: %.0f s of frames\n", g.seconds_run());
}

// The last delivery of level 1, then at once the pause page's menu button, before the complete page
// opens: the coins of the level are in the save with its unlock.
TEST_F(FreshInstall, LeavingDuringTheCompletionDelayKeepsTheCoins) {
  ASSERT_NO_FATAL_FAILURE(first_start_shows_consent_and_ad());
  GameSession& g = *game;
  ASSERT_TRUE(Pressed(g, kStartPlay));
  ASSERT_TRUE(Pressed(g, kTransportMode));
  ASSERT_TRUE(Pressed(g, level_button(1)));
  ASSERT_NO_FATAL_FAILURE(play_from_garage(g));
  if (g.shown(kTransportInstructions)) {
    ASSERT_TRUE(Pressed(g, "Canvas/TransportInstructions/Ok"));
  }
  ASSERT_TRUE(g.enable_autopilot());
  ASSERT_TRUE(Holds(g, [&] { return CarCollision::Instance && CarCollision::Instance->rotateCamera; },
                    Timer::level_seconds(1) + 10.0, "the last delivery of level 1"));
  ASSERT_TRUE(Pressed(g, kPauseButton));
  EXPECT_FALSE(g.shown(kCompletePage)) << "the complete page opened before the player paused";
  ASSERT_TRUE(Pressed(g, kPauseMenu));
  ASSERT_TRUE(SceneLoaded(g, kMenuScene));
  EXPECT_EQ(stored(keys::kTotalScores), kLevelCoins);
  EXPECT_EQ(stored(keys::kUnlockedLevels), 2);
}

// A first start that mutes the sound and picks the on-screen controls on the settings page, drives
// with them, and ends on the exit page (where a failing minimise first leaves the app running);
// then a second start on the same save: no consent page, no first-start ad, the same settings.
TEST(WholeGame, SecondStartShowsNoConsentPageNoAdAndKeepsTheSettings) {
  TempDataDir data;
  {
    GameSession first(data.path());
    ASSERT_TRUE(SceneLoaded(first, kMenuScene));
    ASSERT_TRUE(first.shown(kConsentPage));
    ASSERT_TRUE(first.wait_out_ad(10.0)) << first.last_failure();
    ASSERT_TRUE(Pressed(first, kConsentClose));

    ASSERT_TRUE(Pressed(first, kStartSettings));
    ASSERT_TRUE(Pressed(first, kSoundOn));  // the sound-on icon mutes
    EXPECT_TRUE(first.shown(kSoundOff));
    EXPECT_EQ(first.store().get_int(keys::kSound), 1);
    EXPECT_FLOAT_EQ(first.engine().clock().master_volume, 0.0f);
    ASSERT_TRUE(Pressed(first, "Canvas/SettingsPage/Box/Controls/Touch"));
    EXPECT_EQ(DesktopSettings::current().controls, ControlsChoice::touch);
    ASSERT_TRUE(Pressed(first, kSettingsClose));

    // The mute holds in a level, also through its pause page.
    ASSERT_TRUE(Pressed(first, kStartPlay));
    ASSERT_TRUE(Pressed(first, kTransportMode));
    ASSERT_TRUE(Pressed(first, level_button(1)));
    ASSERT_NO_FATAL_FAILURE(play_from_garage(first));
    ASSERT_TRUE(Pressed(first, "Canvas/TransportInstructions/Ok"));
    EXPECT_FLOAT_EQ(first.engine().clock().master_volume, 0.0f) << "the level start unmuted";
    // On-screen controls: holding the accelerator drives the bus off.
    const Vec3 start = first.engine().find_with_tag("Player")->transform().position();
    ASSERT_TRUE(first.hold("Canvas/GamePlay/DriveButtons/Pad/Accelerate", 4.0).reached) << first.last_failure();
    const Vec3 moved = first.engine().find_with_tag("Player")->transform().position();
    EXPECT_GT(glm::length(moved - start), 5.0f) << "the accelerator button did not move the bus";
    ASSERT_TRUE(Pressed(first, kPauseButton));
    ASSERT_TRUE(Pressed(first, "Canvas/PausePanel/Resume"));
    EXPECT_FLOAT_EQ(first.engine().clock().master_volume, 0.0f) << "resuming unmuted";
    ASSERT_NO_FATAL_FAILURE(leave_through_pause_page(first));

    // A phone that cannot send the app to the background: Yes fails, is logged, the app runs on.
    first.back_key();
    first.phone().fail_next(PhoneCallKind::move_task_to_back, "no current activity");
    ASSERT_TRUE(Pressed(first, kExitYes));
    first.run_seconds(0.5);
    EXPECT_FALSE(first.engine().quit_requested());
    EXPECT_TRUE(first.log().contains(LogLevel::error, "no current activity"));
    ASSERT_TRUE(Pressed(first, kExitYes)) << "the exit page went with the failed Yes";
    ASSERT_TRUE(first.engine().quit_requested());
  }
  GameSession second(data.path());
  ASSERT_TRUE(SceneLoaded(second, kMenuScene));
  EXPECT_EQ(second.store().get_int(keys::kSessionCount), 2);
  EXPECT_FALSE(second.shown(kConsentPage));
  EXPECT_TRUE(second.shown(kStartPage));
  EXPECT_FALSE(Holds(second, [&] { return second.ad_showing(); }, 5.0, "an ad"))
      << "the second start showed an interstitial";
  EXPECT_EQ(second.store().get_int(keys::kFirstRun), keys::kFirstRunDone);
  EXPECT_FLOAT_EQ(second.engine().clock().master_volume, 0.0f) << "the menu of a new app start plays sound";
  ASSERT_TRUE(Pressed(second, kStartSettings));
  EXPECT_TRUE(second.shown(kSoundOff));
  EXPECT_FALSE(second.shown(kSoundOn));
  EXPECT_EQ(DesktopSettings::current().controls, ControlsChoice::touch) << "the controls choice was not kept";
}

}  // namespace
}  // namespace rr::flow
