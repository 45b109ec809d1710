// The start scene and the two sample scenes, loaded from their files: the opening sequence, the
// sample page flow, the rewarded-video coins and the in-game page's locked buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ad_test_world.h"
#include "ads/ad_log.h"
#include "ads/ad_overlay.h"
#include "ads/sample_pages.h"
#include "platform/present/ui/ui_system.h"
#include "platform/scene/scene_file.h"

namespace rr::testing {
namespace {

// These tests run a whole engine without drawing and judge it by log lines, stored preferences and
// the state of scene objects. SceneWorld builds the engine and its scene list, and most tests call
// open_app first, because the start scene creates the persistent ad object that the sample pages
// talk to. A sample scene is then loaded by name, and its pages are reached through their static
// Instance pointers, which have to be read again after a scene change. Time moves only through
// frame and run, so each wait is a number of engine frames.
std::string scene_path(const char* file) {
  return std::string(RINGROAD_SOURCE_DIR) + "/assets/scenes/" + file;
}

// An engine with the game's scene list as far as the ads need it: 0 start, 1 menu, and the two
// sample scenes by name.
class SceneWorld {
 public:
  // With no store passed, the engine gets a null pointer and the test brings no preferences of its
  // own. The session test passes a file-backed store so that values outlive one world.
  explicit SceneWorld(const SandboxSettings& settings, std::unique_ptr<PreferenceStore> store = nullptr)
      : engine(std::move(store)) {
    register_scene_settings();
    register_ui_components();
    register_ads_components();
    UiOptions ui;
    ui.draw = false;
    engine.add_system(std::make_unique<UiSystem>(ui));
    sandbox_system = &engine.add_system(std::make_unique<AdSandboxSystem>(settings));
    auto& scenes = engine.scenes();
    // The build index follows the order of these calls: start becomes 0 and menu becomes 1.
    // load_now(0) and the checks on active_build_index depend on that order.
    scenes.add_to_build_list("start", std::make_shared<SceneFileSource>(scene_path("start.json")));
    // The real menu needs the whole game's components; the ads only need a scene at index 1.
    scenes.add_to_build_list("menu", std::make_shared<FunctionSceneSource>([](Engine& e) { e.create_object("Menu"); }));
    scenes.add_named("MenuSample", std::make_shared<SceneFileSource>(scene_path("menu_sample.json")));
    scenes.add_named("InGameSample", std::make_shared<SceneFileSource>(scene_path("in_game_sample.json")));
  }

  // The order matters: the engine frame may start ad work, settle waits for the sandbox, and only
  // then are the notifications drained, so their callbacks have run before the test looks.
  // Instance is read on each frame because a scene started without the ad object has no
  // controller.
  void frame() {
    engine.run_frame(1.0f / 60);
    sandbox_system->sandbox().settle();
    if (AdController* c = AdController::Instance.get()) c->DrainNotifications();
  }
  void run(double seconds) {
    // The small tolerance absorbs the rounding of repeated 1/60 steps. For run(0.5), thirty steps
    // may sum to just under 0.5, and without it a 31st frame could slip in.
    for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) frame();
  }
  // Starts from the start scene and waits until the menu scene is there.
  void open_app() {
    // The ASSERT macros leave with a plain return, so this helper has to stay void.
    ASSERT_TRUE(engine.scenes().load_now(0));
    // The menu opens after three seconds; the extra 0.2 s is about twelve frames of margin.
    run(3.2);
    ASSERT_EQ(engine.scenes().active_build_index(), 1);
  }
  // Callers look up the new pages straight after this, so two frames pass here for the requested
  // load. The Retry and Next presses further down wait the same two frames.
  void load(const char* name) {
    engine.scenes().load(name);
    frame();
    frame();
  }

  // Members are built in this order and destroyed in reverse, so mute and log exist before the
  // engine and outlast it. Moving them below engine would lose lines written while it starts up or
  // shuts down.
  LogMute mute;
  LogCapture log;
  Engine engine;
  AdSandboxSystem* sandbox_system = nullptr;
};

TEST(StartScene, OpensTheMenuAfterThreeSecondsAndHidesTheOverlay) {
  SceneWorld w(quick_networks(Delivery::own_thread));
  ASSERT_TRUE(w.engine.scenes().load_now(0));
  w.frame();
  SceneObject* loading = w.engine.find("AdObject/LoadingPage", true);
  ASSERT_NE(loading, nullptr);
  EXPECT_TRUE(loading->active_self());
  // One frame plus 2.8 s is about 2.82 s, still short of the change; the 0.4 s run after it
  // reaches about 3.22 s. The two checks hold the change between those times.
  w.run(2.8);
  EXPECT_EQ(w.engine.scenes().active_build_index(), 0);
  EXPECT_FALSE(w.log.contains("------- LoadFirst scene"));
  w.run(0.4);
  EXPECT_EQ(w.engine.scenes().active_build_index(), 1);
  EXPECT_TRUE(w.log.contains(LogLevel::error, "------- LoadFirst scene"));
  ASSERT_NE(AdManager::Instance.get(), nullptr) << "the ad object survived the load";
  // This pointer was taken in the start scene and is read after the menu has replaced it, which
  // works only because the ad object and its children live on across the load.
  EXPECT_FALSE(loading->active_self());
  EXPECT_EQ(w.engine.store().get_int("SessionCount"), 1);
}

// The opening sequence writes several dashed lines at error level by design; they come from the
// "ads" logger, so a real error of the game (none here) is told from them by its logger.
TEST(StartScene, ItsDashedLinesComeFromTheAdLoggerAndTheGameLogsNoError) {
  SceneWorld w(quick_networks(Delivery::own_thread));
  w.open_app();
  w.run(2.0);  // the first loads come back
  int dashed = 0;
  for (const LogLine& line : w.log.lines()) {
    if (!line.text.starts_with("---")) continue;
    ++dashed;
    EXPECT_EQ(line.logger, ad_log.name()) << line.text;
  }
  // A minimum count keeps the loop above from passing merely because no dashed line was captured.
  EXPECT_GT(dashed, 5);
  EXPECT_GT(w.log.count(ad_log.name(), LogLevel::error), 0) << "\"---------- AdController Start\" and others";
  EXPECT_EQ(w.log.count(log::kGameLogger, LogLevel::error), 0);
}

TEST(StartScene, SessionCountRisesByOnePerStart) {
  // The process id in the folder name keeps test processes running at the same time apart, and the
  // removal that follows clears whatever an earlier process with the same id left.
  const auto dir = std::filesystem::temp_directory_path() / ("ringroad_ads_session_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const std::string path = PreferenceStore::path_in(dir.string());
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    // Each pass builds a new engine on the same file, so the count can only carry over through
    // what the previous world saved.
    SceneWorld w(quick_networks(), std::make_unique<PreferenceStore>(path));
    ASSERT_TRUE(w.engine.scenes().load_now(0));
    w.frame();
    EXPECT_EQ(w.engine.store().get_int("SessionCount"), start);
    // The manager keeps the count as it was before this start, while the store already holds the
    // raised one: on the third start the store has 3 and the manager 2.
    EXPECT_EQ(AdManager::Instance->SessionCount, start - 1);
  }
  std::filesystem::remove_all(dir);
}

TEST(StartScene, OverlayShowsTheAdAndItsCloseButtonClosesEarly) {
  auto settings = quick_networks();
  // An interactive viewer leaves closing to the test, which is why the Close button below can end
  // the ad during its countdown.
  settings.viewer = ads_sandbox::Viewer::interactive;
  SceneWorld w(settings);
  w.open_app();
  std::vector<bool> answers;
  AdManager::Instance->ShowRewardVideoWithCallback([&](bool r) { answers.push_back(r); });
  w.run(0.5);
  SceneObject* screen = w.engine.find("AdObject/AdOverlay/Screen", true);
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->active_self());
  auto* countdown = w.engine.find("AdObject/AdOverlay/Screen/Countdown")->get_component<UiText>();
  EXPECT_EQ(countdown->text, "Reward in 2 s");
  auto* close = w.engine.find("AdObject/AdOverlay/Screen/Close")->get_component<UiButton>();
  close->on_pointer_click(PointerEvent{});
  w.run(0.2);
  // Comparing the whole vector proves both that the answer was false and that there was exactly
  // one.
  EXPECT_EQ(answers, std::vector<bool>{false}) << "closed during the countdown: no reward";
  EXPECT_FALSE(screen->active_self());
}

TEST(MenuSampleScene, RewardedVideoPays1100Then2100) {
  SceneWorld w(quick_networks(Delivery::own_thread));
  w.open_app();
  w.load("MenuSample");
  ASSERT_NE(MenuSample::Instance.get(), nullptr);
  EXPECT_TRUE(w.log.contains(LogLevel::error, "------ MenuSample Start"));
  EXPECT_TRUE(w.log.has_line("------- RunActions pageType=Menu Currentlevelnumber1"));
  auto* coins = MenuSample::Instance->CoinsTxt.get();
  ASSERT_NE(coins, nullptr);
  // The second pass starts from the 1100 stored by the first, so it checks that 1000 is added to
  // the saved balance and not to a fixed starting value.
  for (int expected : {1100, 2100}) {
    SCOPED_TRACE(expected);
    w.run(0.5);  // the next rewarded video loads
    MenuSample::Instance->GetReward();
    w.run(3);
    EXPECT_EQ(w.engine.store().get_int("MyAdCoins"), expected);
    EXPECT_EQ(coins->text, "Coins:" + std::to_string(expected));
  }
  EXPECT_EQ(w.log.count("------ Menu Watched video successfully"), 2);
}

TEST(MenuSampleScene, VideoClosedEarlyChangesNothing) {
  auto settings = quick_networks();
  // The rate is set on every network, so the outcome doesn't depend on which one the rotation
  // picks.
  for (auto& n : settings.networks) n.early_close_rate = 1;
  SceneWorld w(settings);
  w.open_app();
  w.load("MenuSample");
  auto* coins = MenuSample::Instance->CoinsTxt.get();
  const std::string before = coins->text;
  w.run(0.5);
  MenuSample::Instance->GetReward();
  w.run(3);
  // Checking for the key is stricter than checking for a zero: the early close must not write a
  // balance at all.
  EXPECT_FALSE(w.engine.store().has_key("MyAdCoins"));
  EXPECT_EQ(coins->text, before);
  // An empty event shows that the callback was used up. Without this check, unchanged coins could
  // also mean that the answer was still pending.
  EXPECT_FALSE(static_cast<bool>(AdManager::Instance->RewardSuccessEvent)) << "answered with false";
}

// Records, when its object turns on, whether the level selection page was still showing.
class OpenOrderProbe : public Component {
 public:
  // These are static because the component is created inside add_component and the test reads the
  // results without keeping a pointer to it.
  static inline int enables = 0;
  static inline bool level_selection_was_active = false;
  // This runs at the moment the upgrade page turns on, so it sees the state halfway through
  // SelectLevel. A check after that call would find the selection page hidden whichever step came
  // first.
  void on_enable() override {
    if (LevelSelectionSample* page = LevelSelectionSample::Instance.get()) {
      ++enables;
      level_selection_was_active = page->object().active_self();
    }
  }
};

TEST(MenuSampleScene, PageFlowAndItsEvents) {
  SceneWorld w(quick_networks());
  w.open_app();
  w.load("MenuSample");
  auto* menu = MenuSample::Instance.get();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(LevelSelectionSample::Instance.get(), nullptr);
  ASSERT_NE(UpgradeSample::Instance.get(), nullptr);
  EXPECT_FALSE(LevelSelectionSample::Instance->object().active_self()) << "hidden at creation";
  UpgradeSample::Instance->object().add_component<OpenOrderProbe>();
  // Resetting after the probe is attached leaves out any enable caused by attaching it.
  OpenOrderProbe::enables = 0;
  // Loading the scene already logged page events, so the scan below starts from this position.
  const auto before = w.log.lines().size();
  menu->PlayClick();
  EXPECT_FALSE(menu->object().active_self());
  EXPECT_TRUE(LevelSelectionSample::Instance->object().active_self());
  LevelSelectionSample::Instance->SelectLevel();
  EXPECT_EQ(OpenOrderProbe::enables, 1);
  EXPECT_TRUE(OpenOrderProbe::level_selection_was_active) << "upgrade opens before selection hides";
  EXPECT_FALSE(LevelSelectionSample::Instance->object().active_self());
  UpgradeSample::Instance->BackClick();
  LevelSelectionSample::Instance->BackClick();
  EXPECT_TRUE(menu->object().active_self());
  std::vector<std::string> events;
  const auto lines = w.log.lines();
  for (auto i = before; i < lines.size(); ++i)
    if (lines[i].text.rfind("------- RunActions", 0) == 0) events.push_back(lines[i].text);
  EXPECT_EQ(events, (std::vector<std::string>{"------- RunActions pageType=LvlSelection Currentlevelnumber1",
                                              "------- RunActions pageType=Upgrade Currentlevelnumber1",
                                              "------- RunActions pageType=LvlSelection Currentlevelnumber1",
                                              "------- RunActions pageType=Menu Currentlevelnumber1"}));
}

TEST(MenuSampleScene, RunsAloneWithoutTheAdObject) {
  SceneWorld w(quick_networks());
  // Loading the sample directly skips open_app, so the start scene never runs and no ad object
  // exists. The ad calls must then log an error and return, while page navigation keeps working.
  ASSERT_TRUE(w.engine.scenes().load_now("MenuSample"));
  w.frame();
  ASSERT_EQ(AdManager::Instance.get(), nullptr);
  EXPECT_TRUE(w.log.contains("------ MenuSample Open"));
  EXPECT_FALSE(w.log.contains("RunActions"));
  MenuSample::Instance->GetReward();
  EXPECT_TRUE(w.log.contains(LogLevel::error, "------ MenuSample GetReward: no AdManager"));
  MenuSample::Instance->ShowAdmobRewarded();
  EXPECT_TRUE(w.log.contains(LogLevel::error, "ShowAdmobRewarded: no AdController"));
  MenuSample::Instance->PlayClick();
  EXPECT_TRUE(LevelSelectionSample::Instance->object().active_self());
}

TEST(InGameSampleScene, ButtonsIgnoreTapsForThreeSeconds) {
  SceneWorld w(quick_networks());
  w.open_app();
  w.load("InGameSample");
  auto* page = InGameSample::Instance.get();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(w.log.has_line("------- RunActions pageType=InGame Currentlevelnumber1"));
  auto* complete = LevelCompletePageSample::Instance.get();
  auto* fail = LevelFailPageSample::Instance.get();
  ASSERT_TRUE(complete && fail);
  struct Tap {
    double at_seconds;
    bool opens;
    const char* why;
  };
  // Times count from the end of load, which has already used two frames, about 0.03 s. The 2.9 s
  // tap therefore comes at about 2.93 s, still inside the lock.
  const Tap taps[] = {{0.5, false, "just started"}, {2.9, false, "just before 3 s"}, {3.1, true, "after 3 s"}};
  double now = 0;
  for (const auto& tap : taps) {
    SCOPED_TRACE(tap.why);
    // The table holds absolute times, so only the difference is run: 0.5 s, then 2.4 s, then 0.2
    // s.
    w.run(tap.at_seconds - now);
    now = tap.at_seconds;
    page->LCBtn->on_pointer_click(PointerEvent{});
    page->LFBtn->on_pointer_click(PointerEvent{});
    EXPECT_EQ(complete->object().active_self(), tap.opens);
    EXPECT_EQ(fail->object().active_self(), tap.opens);
  }
  EXPECT_TRUE(w.log.has_line("------- RunActions pageType=LC Currentlevelnumber1"));
  // The end pages' own buttons: retry plays the level again, next goes back to the menu.
  const auto press = [&](const char* path) {
    SceneObject* object = w.engine.find(path, true);
    ASSERT_NE(object, nullptr) << path;
    ASSERT_NE(object->get_component<UiButton>(), nullptr) << path;
    object->get_component<UiButton>()->on_pointer_click(PointerEvent{});
  };
  press("LevelCompletePage/Retry");
  w.frame();
  w.frame();
  EXPECT_EQ(w.engine.scenes().active().name, "InGameSample");
  // Retry loaded the scene again, so page, complete and fail from before must not be used any
  // more; the new objects are reached through Instance.
  ASSERT_NE(InGameSample::Instance.get(), nullptr);
  ASSERT_NE(LevelFailPageSample::Instance.get(), nullptr);
  // The reloaded page gets its own full wait before its button is tapped.
  w.run(3.1);
  InGameSample::Instance->LFBtn->on_pointer_click(PointerEvent{});
  EXPECT_TRUE(LevelFailPageSample::Instance->object().active_self());
  press("LevelFailPage/Next");
  w.frame();
  w.frame();
  EXPECT_EQ(w.engine.scenes().active().name, "MenuSample");
}

}  // namespace
}  // namespace rr::testing
