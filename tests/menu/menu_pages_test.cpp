// The pages around the menu: sound, exit confirmation, the loading page and the desktop settings,
// in the menu scene from its file (the loading page in a small scene of its own).
#include <gtest/gtest.h>

#include "menu/desktop_settings_page.h"
#include "menu/menu_pages.h"
#include "menu/menu_world.h"
#include "play/game_manager.h"

namespace rr::testing {
namespace {

// Stores the first-run mark before the menu opens, then clicks through to the settings page. The
// ASSERT macros need a void function, and a failure in them returns from this helper only, so the
// calling test carries on with its next line.
void open_settings(MenuWorld& w) {
  w.store().set_int(keys::kFirstRun, keys::kFirstRunDone);
  w.open_menu();
  ASSERT_EQ(w.click("Canvas/StartPanel/Settings"), "Canvas/StartPanel/Settings");
  ASSERT_TRUE(w.shown("Canvas/SettingsPage"));
}

constexpr const char* kSndOn = "Canvas/SettingsPage/Box/Sound/SndOn";
constexpr const char* kSndOff = "Canvas/SettingsPage/Box/Sound/SndOff";

// One stored sound value with the icons and volume the settings page must then show. The test
// writes the key only when stored is 0 or more, so -1 leaves it absent.
struct SoundCase {
  int stored;  // -1: absent
  bool on_icon;
  bool off_icon;
  float volume;
  const char* why;
};
const SoundCase kSounds[] = {
    {1, false, true, 0.0f, "muted: the sound-off icon and silence"},
    {0, true, false, 1.0f, "on"},
    {-1, true, false, 1.0f, "absent reads as on"},
    {2, true, false, 0.5f, "another value: the page and the volume stay as they were"},
};

TEST(SoundPage, OpensInTheStoredState) {
  for (const auto& c : kSounds) {
    SCOPED_TRACE(c.why);
    MenuWorld w;
    if (c.stored >= 0) w.store().set_int(keys::kSound, c.stored);
    // The start volume is neither 0 nor 1, so the result shows whether anything wrote to it: a
    // stored 1 must take it to 0 and a stored 0 to 1, while a stored 2 must leave 0.5 in place.
    w.engine.clock().master_volume = 0.5f;
    open_settings(w);
    EXPECT_EQ(w.shown(kSndOn), c.on_icon);
    EXPECT_EQ(w.shown(kSndOff), c.off_icon);
    EXPECT_FLOAT_EQ(w.engine.clock().master_volume, c.volume);
  }
}

TEST(SoundPage, IconsMuteAndUnmute) {
  MenuWorld w;
  open_settings(w);
  EXPECT_EQ(w.click(kSndOn), kSndOn);
  EXPECT_EQ(w.store().get_int(keys::kSound), 1);
  EXPECT_FLOAT_EQ(w.engine.clock().master_volume, 0.0f);
  EXPECT_TRUE(w.shown(kSndOff));
  EXPECT_FALSE(w.shown(kSndOn));
  EXPECT_EQ(w.click(kSndOff), kSndOff);
  // The fallback of -1 keeps a missing key from passing as the expected 0: unmuting has to write
  // the value, not just remove it.
  EXPECT_EQ(w.store().get_int(keys::kSound, -1), 0);
  EXPECT_FLOAT_EQ(w.engine.clock().master_volume, 1.0f);
  EXPECT_TRUE(w.shown(kSndOn));
}

// Mute holds: the level sets the volume to 1 at its start and on resume, except for a player who
// muted the game on the sound page.
TEST(SoundPage, MuteHoldsInTheLevel) {
  // The unmuted run is the counterpart: it shows that the level does raise the volume to 1, so the
  // silence in the muted run comes from the stored setting.
  for (int sound : {1, 0}) {
    SCOPED_TRACE("sound " + std::to_string(sound));
    MenuWorld w({}, /*real_level=*/true);
    w.store().set_int(keys::kFirstRun, keys::kFirstRunDone);
    w.store().set_int(keys::kSound, sound);
    // The selection is static state rather than part of the world, so it is set in every round,
    // before Play() leads to the level.
    SelectionState::StageSelection = 1;
    SelectionState::instPanel = false;  // the instruction panel mutes on its own
    w.open_menu();
    w.menu().Play();
    w.frame();
    w.frame();
    // A fatal check, because the rest needs the level's GameManager; the last log line goes into
    // the message to show why the load failed.
    ASSERT_EQ(w.engine.scenes().active_build_index(), MenuWorld::kLevelScene)
        << "the level scene did not load: " << (w.log.lines().empty() ? "" : w.log.lines().back().text);
    const float expected = sound == 1 ? 0.0f : 1.0f;
    EXPECT_FLOAT_EQ(w.engine.clock().master_volume, expected) << "at the level start";
    auto* manager = w.engine.find_object_of_type<GameManager>();
    ASSERT_NE(manager, nullptr);
    manager->Pause();
    manager->Resume();
    EXPECT_FLOAT_EQ(w.engine.clock().master_volume, expected) << "after a pause";
  }
}

TEST(ExitPage, BackKeyOpensAndClosesIt) {
  MenuWorld w;
  w.store().set_int(keys::kFirstRun, keys::kFirstRunDone);
  w.open_menu();
  ExitPageHandler* handler = ExitPageHandler::Instance.get();
  ASSERT_NE(handler, nullptr);
  EXPECT_FALSE(w.shown("Canvas/ExitPage"));
  w.back_key();
  EXPECT_TRUE(w.shown("Canvas/ExitPage"));
  EXPECT_TRUE(handler->IsExitPageOpened);
  w.back_key();
  EXPECT_FALSE(w.shown("Canvas/ExitPage"));
  EXPECT_FALSE(handler->IsExitPageOpened);

  // No closes it; the back key still works after that (the handler is not on the page).
  w.back_key();
  // The third back key has opened the page again, so No has something to close. The fourth must
  // open it once more, which would fail if No had left the handler believing the page was still
  // open.
  EXPECT_EQ(w.click("Canvas/ExitPage/Box/No"), "Canvas/ExitPage/Box/No");
  EXPECT_FALSE(w.shown("Canvas/ExitPage"));
  w.back_key();
  EXPECT_TRUE(w.shown("Canvas/ExitPage"));
  EXPECT_FALSE(w.engine.quit_requested());
}

TEST(ExitPage, StartPageExitButtonOpensIt) {
  MenuWorld w;
  w.store().set_int(keys::kFirstRun, keys::kFirstRunDone);
  w.open_menu();
  EXPECT_EQ(w.click("Canvas/StartPanel/Exit"), "Canvas/StartPanel/Exit");
  EXPECT_TRUE(w.shown("Canvas/ExitPage"));
  // click() returns the path of the object that took the click. rfind with position 0 matches only
  // at the start of the string, so the result 0 means that the click aimed at Play landed on the
  // exit page or something below it.
  EXPECT_EQ(w.click("Canvas/StartPanel/Play").rfind("Canvas/ExitPage", 0), 0u) << "the page covers the menu";
  EXPECT_TRUE(w.shown("Canvas/StartPanel"));
}

// What the phone is told to fail, and what must follow. The calls are listed in full and in order,
// since the test compares the whole vector.
struct YesCase {
  bool fail_minimise;
  bool fail_finish;
  std::vector<PhoneCallKind> calls;
  bool quits;
  const char* why;
};
// A failing call is still recorded. When minimising fails, finish is never tried, so one call is
// listed; when finish fails, both are listed. The app quits only if both succeed.
const YesCase kYes[] = {
    {false, false, {PhoneCallKind::move_task_to_back, PhoneCallKind::finish}, true, "background, then the app ends"},
    {true, false, {PhoneCallKind::move_task_to_back}, false, "a failing minimise: logged, the app runs on"},
    {false, true, {PhoneCallKind::move_task_to_back, PhoneCallKind::finish}, false, "a failing finish: logged, runs on"},
};

TEST(ExitPage, YesLeavesTheApp) {
  for (const auto& c : kYes) {
    SCOPED_TRACE(c.why);
    MenuWorld w;
    w.store().set_int(keys::kFirstRun, keys::kFirstRunDone);
    w.open_menu();
    // The failure is set up before Yes is clicked, and its text is looked for again in the error
    // log below.
    if (c.fail_minimise) w.phone->fail_next(PhoneCallKind::move_task_to_back, "no current activity");
    if (c.fail_finish) w.phone->fail_next(PhoneCallKind::finish, "activity gone");
    w.back_key();
    EXPECT_EQ(w.click("Canvas/ExitPage/Box/Yes"), "Canvas/ExitPage/Box/Yes");
    std::vector<PhoneCallKind> kinds;
    // The calls are collected from the whole life of this world, so a phone call made before the
    // click would fail the comparison too.
    for (const auto& call : w.phone->calls()) kinds.push_back(call.kind);
    EXPECT_EQ(kinds, c.calls);
    EXPECT_EQ(w.engine.quit_requested(), c.quits);
    if (c.quits) {
      EXPECT_EQ(w.engine.exit_status(), 0);
    }
    EXPECT_TRUE(w.log.has_line("ExitPageHandler: activity handles released")) << "released on every way out";
    if (!c.quits) {
      // Each failing row sets just one of the two flags, so fail_minimise alone decides which text
      // to expect.
      EXPECT_TRUE(w.log.contains(LogLevel::error, c.fail_minimise ? "no current activity" : "activity gone"));
      w.frame();
      EXPECT_EQ(w.engine.scenes().active_build_index(), MenuWorld::kMenuScene) << "the menu runs on";
    }
  }
}

// The loading page in its scene ("Loading", from its file), opening the menu.
class LoadingWorld : public MenuWorld {
 public:
  // Registers the loading scene by name, beside the scenes that have a build index. Nothing is
  // loaded until visit() is called.
  LoadingWorld() {
    engine.scenes().add_named("Loading", std::make_shared<SceneFileSource>(source_dir() + "/assets/scenes/loading.json",
                                                                          "assets/scenes/loading.json"));
  }
  // Loads the page at once and runs one frame, after which the first visit is expected to show its
  // spinner. Calling it again from the menu makes a later visit.
  void visit() {
    ASSERT_TRUE(engine.scenes().load_now(std::string_view("Loading")));
    frame();
  }
  bool in_menu() { return engine.scenes().active_build_index() == kMenuScene; }
};

TEST(LoadingPage, FirstVisitSpinsFiveSecondsLaterVisitsOpenTheMenuAtOnce) {
  LoadingWorld w;
  w.visit();
  EXPECT_TRUE(w.phone->busy_indicator_shown()) << "the first visit shows the spinner";
  // The two runs close in on the five-second wait from both sides: at 4.9 s the page must still be
  // up, and at 5.1 s the menu must be there.
  w.run(4.9);
  EXPECT_FALSE(w.in_menu());
  EXPECT_TRUE(w.phone->busy_indicator_shown());
  w.run(0.2);
  EXPECT_TRUE(w.in_menu());
  EXPECT_FALSE(w.phone->busy_indicator_shown()) << "the spinner stops when the menu is there";
  EXPECT_EQ(SelectionState::checkLoading, 1);
  EXPECT_FALSE(w.log.contains("did not load"));

  w.visit();
  w.frame();
  EXPECT_TRUE(w.in_menu()) << "a later visit opens the menu at once";
  // Counts over both visits, each comparison adding 0 or 1. A total of 1 means that the second
  // visit started no spinner.
  int spinner_starts = 0;
  for (const auto& call : w.phone->calls()) spinner_starts += call.kind == PhoneCallKind::start_busy_indicator;
  EXPECT_EQ(spinner_starts, 1);
}

TEST(LoadingPage, WaitRunsInScaledTime) {
  LoadingWorld w;
  w.visit();
  w.engine.clock().set_time_scale_for_tests(0.5f);  // slow motion after the page's start
  // At half speed 6.0 s give 3.0 s of game time, too little for the wait of 5. The further 4.2 s
  // make 10.2 s, or 5.1 s of game time, just enough.
  w.run(6.0);
  EXPECT_FALSE(w.in_menu()) << "5 s of game time are 10 s at half speed";
  w.run(4.2);
  EXPECT_TRUE(w.in_menu());
}

// A menu that cannot be built leaves the loading page up; its spinner stops rather than turning on.
class BrokenMenu final : public SceneSource {
 public:
  // Reports the failure through the return value and the error text, and leaves the engine
  // untouched.
  bool build(Engine&, std::string& error) override {
    error = "broken on purpose";
    return false;
  }
};

// Builds its own engine instead of using LoadingWorld, so that the menu's place in the build list
// can hold a scene that fails.
TEST(LoadingPage, SpinnerStopsWhenTheMenuFailsToLoad) {
  LogMute mute;
  LogCapture log;
  register_all_components();
  // Selection state is static and can carry over from an earlier test in the same process, such as
  // the checkLoading of 1 that a finished loading page leaves behind. This test needs a first
  // visit with its full wait.
  reset_selection_state();
  Engine engine(std::make_unique<PreferenceStore>());
  PhoneServices& phone = engine.add_system(PhoneServices::headless());
  UiOptions options;
  options.draw = false;
  engine.add_system(std::make_unique<UiSystem>(options));
  // An empty start scene takes the first place in the build list, which puts the broken menu
  // second.
  engine.scenes().add_to_build_list("start", std::make_shared<FunctionSceneSource>([](Engine& e) { e.create_object("Start"); }));
  engine.scenes().add_to_build_list("menu", std::make_shared<BrokenMenu>());
  engine.scenes().add_named("Loading", std::make_shared<SceneFileSource>(source_dir() + "/assets/scenes/loading.json"));
  ASSERT_TRUE(engine.scenes().load_now(std::string_view("Loading")));
  // 310 frames of 1/60 s are about 5.17 s, just past the wait, so the load of the menu has been
  // tried and has failed by the checks below.
  for (int i = 0; i < 60 * 5 + 10; ++i) engine.run_frame(1.0f / 60);
  EXPECT_EQ(engine.scenes().active().name, "Loading");
  EXPECT_FALSE(phone.busy_indicator_shown());
  EXPECT_TRUE(log.contains(LogLevel::error, "LoadingAds: the menu scene did not load"));
}

// The desktop extras: what each button sets, and that none of it reaches the preference store.
struct ExtraCase {
  // The expected value is the whole settings object, so a button that also changed some other
  // setting would fail its row.
  const char* button;
  DesktopSettings expected;
  const char* why;
};
// Returns the default settings with one change applied. The parameter is a plain function pointer,
// so only lambdas without captures fit.
DesktopSettings with(void (*change)(DesktopSettings&)) {
  DesktopSettings s;
  change(s);
  return s;
}
const ExtraCase kExtras[] = {
    {"Canvas/SettingsPage/Box/Controls/Touch", with([](DesktopSettings& s) { s.controls = ControlsChoice::touch; }),
     "on-screen buttons"},
    {"Canvas/SettingsPage/Box/Controls/Gamepad", with([](DesktopSettings& s) { s.controls = ControlsChoice::gamepad; }),
     "gamepad"},
    {"Canvas/SettingsPage/Box/RenderScale/Scale50", with([](DesktopSettings& s) { s.render_scale_percent = 50; }),
     "half resolution"},
    {"Canvas/SettingsPage/Box/RenderScale/Scale75", with([](DesktopSettings& s) { s.render_scale_percent = 75; }),
     "three quarters"},
    {"Canvas/SettingsPage/Box/Shadows/Off", with([](DesktopSettings& s) { s.shadows = false; }), "no shadows"},
    {"Canvas/SettingsPage/Box/AntiAliasing/Off", with([](DesktopSettings& s) { s.anti_aliasing = false; }),
     "edges left hard"},
    {"Canvas/SettingsPage/Box/AntiAliasing/On", DesktopSettings{}, "edges smoothed, the default"},
    {"Canvas/SettingsPage/Box/Hud/Off", with([](DesktopSettings& s) { s.hud = false; }), "no HUD"},
    {"Canvas/SettingsPage/Box/Hud/On", DesktopSettings{}, "the default again"},
};

TEST(SettingsExtras, EachButtonSetsItsChoiceAndSavesTheFile) {
  const char* progress_keys[] = {"TotalScores", "HighScores", "IslandHighScores", "UnlockedLevels", "UnlockedLevels1",
                                 "SelectBus", "FirstRun", "lc", "sound", "SessionCount", "MyAdCoins"};
  for (const auto& c : kExtras) {
    SCOPED_TRACE(c.why);
    TempFolder folder;
    MenuWorld w;
    // The settings path is global. It is pointed into this round's temporary folder before the
    // click, so that the save lands there.
    desktop_settings_file() = folder.file("settings.json");
    open_settings(w);
    // Taken after the settings page is open, so only what the click does is compared. has_key is
    // kept beside the value because get_int alone cannot tell an absent key from one that holds
    // the fallback.
    std::vector<std::pair<bool, int>> before;
    for (const char* key : progress_keys) before.emplace_back(w.store().has_key(key), w.store().get_int(key));
    EXPECT_EQ(w.click(c.button), c.button);
    EXPECT_EQ(DesktopSettings::current(), c.expected);
    DesktopSettings saved;
    std::string error;
    // Reads the file back from disk, separately from the settings in memory, to show that the
    // click itself saved them.
    ASSERT_TRUE(load_desktop_settings(folder.file("settings.json"), saved, error)) << error;
    EXPECT_EQ(saved, c.expected) << "saved at once";
    auto* button = w.find(c.button)->get_component<UiButton>();
    auto* page = w.find("MenuController")->get_component<DesktopSettingsPage>();
    EXPECT_EQ(button->color, page->chosenColor) << "the chosen button is marked";
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(w.store().has_key(progress_keys[i]), before[i].first) << progress_keys[i];
      EXPECT_EQ(w.store().get_int(progress_keys[i]), before[i].second) << progress_keys[i];
    }
    // Cleared before the folder goes out of scope at the end of this round, so the global path
    // does not go on pointing into it.
    desktop_settings_file().clear();
  }
}

// Calls the page directly, past its buttons. The two setters refuse differently: a scale of 60 is
// ignored and 100 stays, while an unknown controls name throws SceneError and the keyboard stays
// chosen.
TEST(SettingsExtras, OnlyTheOfferedRenderScalesAreTaken) {
  MenuWorld w;
  open_settings(w);
  auto* page = w.find("MenuController")->get_component<DesktopSettingsPage>();
  page->SetRenderScale(60);
  EXPECT_EQ(DesktopSettings::current().render_scale_percent, 100);
  EXPECT_THROW(page->SetControls("joystick"), SceneError);
  EXPECT_EQ(DesktopSettings::current().controls, ControlsChoice::keyboard);
}

TEST(SettingsExtras, TheScaleChosenForASmallMachineIsMarkedOnTheSettingsPage) {
  MenuWorld w;
  // Set before the page opens, because the marks are checked without any click. For the argument 2
  // the first-start settings have a scale of 75, so that button must carry the chosen colour and
  // the one for 100 the other.
  DesktopSettings::current() = first_start_settings(2);
  open_settings(w);
  auto* page = w.find("MenuController")->get_component<DesktopSettingsPage>();
  auto color_of = [&](const char* path) { return w.find(path)->get_component<UiButton>()->color; };
  EXPECT_EQ(color_of("Canvas/SettingsPage/Box/RenderScale/Scale75"), page->chosenColor);
  EXPECT_EQ(color_of("Canvas/SettingsPage/Box/RenderScale/Scale100"), page->otherColor);
  EXPECT_EQ(w.click("Canvas/SettingsPage/Box/RenderScale/Scale100"), "Canvas/SettingsPage/Box/RenderScale/Scale100");
  EXPECT_EQ(DesktopSettings::current().render_scale_percent, 100) << "the player's choice wins";
}

}  // namespace
}  // namespace rr::testing
