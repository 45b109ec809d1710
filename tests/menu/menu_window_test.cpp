// Every menu page drawn for real: the game's own systems with a window under the test X server,
// the menu scene from its file, pages opened by clicks through the UI's hit test. Each page is
// written as a PNG into the build folder (menu-pages/) for a person to look at; the checks are
// what a player would notice at once: the garage shows its bus in the middle of the screen, and
// the muted and unmuted sound pages differ where the sound button is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/options.h"
#include "app/registration.h"
#include "app/scene_catalogue.h"
#include "app/systems.h"
#include "menu/menu_manager.h"
#include "menu/menu_pages.h"
#include "menu/menu_world.h"
#include "platform/present/render/presentation.h"
#include "progress/level_stars.h"

namespace rr::testing {
namespace {

namespace fs = std::filesystem;

class MenuWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    register_all_components();
    reset_selection_state();
    DesktopSettings::current() = DesktopSettings{};
    engine = std::make_unique<Engine>(std::make_unique<PreferenceStore>());
    Options options;
    options.window.vsync = false;
    options.window.target_frame_rate = 0;
    options.window.width = 1280;
    options.window.height = 720;
    SystemChoices choices;
    choices.gamepad = false;
    std::string error;
    ASSERT_TRUE(add_systems(*engine, options, choices, source_dir() + "/assets", error)) << error;
    ASSERT_TRUE(load_scene_catalogue(*engine, source_dir() + "/assets", error)) << error;
    present = Presentation::of(*engine);
    present->keep_last_frame(true);
    ui = engine->system<UiSystem>();
    out = fs::path(RINGROAD_BINARY_DIR) / "menu-pages";
    fs::create_directories(out);
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->run_frame(1.0f / 60);
  }
  void open_menu() {
    ASSERT_TRUE(engine->scenes().load_now(1));
    frames(30);
  }
  void click(const char* path) {
    SceneObject* o = engine->find(path, true);
    ASSERT_NE(o, nullptr) << path;
    ASSERT_TRUE(o->active_in_hierarchy()) << path << " is not shown";
    UiWidget* hit = ui->click_on(*o->get_component<UiWidget>());
    ASSERT_NE(hit, nullptr) << path;
    EXPECT_EQ(hit->object().path(), path);
    frames(20);
  }
  void shoot(const char* name) {
    std::string error;
    ASSERT_TRUE(present->capture_now((out / (std::string(name) + ".png")).string(), &error)) << error;
  }
  // The mean colour of a rectangle of the last frame (parts of its size, from the top left).
  Vec3 mean(float x0, float y0, float x1, float y1) {
    const auto& pixels = present->last_frame();
    const glm::ivec2 size = present->last_frame_size();
    Vec3 sum{0};
    int n = 0;
    for (int y = static_cast<int>(y0 * size.y); y < static_cast<int>(y1 * size.y); ++y)
      for (int x = static_cast<int>(x0 * size.x); x < static_cast<int>(x1 * size.x); ++x) {
        const size_t i = (static_cast<size_t>(y) * size.x + x) * 4;
        sum += Vec3(pixels[i], pixels[i + 1], pixels[i + 2]);
        ++n;
      }
    return n ? sum / static_cast<float>(n) : sum;
  }

  LogMute mute;
  std::unique_ptr<Engine> engine;
  Presentation* present = nullptr;
  UiSystem* ui = nullptr;
  fs::path out;
};

TEST_F(MenuWindow, EveryPage) {
  PreferenceStore& store = engine->store();
  store.set_int(keys::kUnlockedLevels, 4);
  store.set_int(keys::kUnlockedRingLevels, 2);
  store.set_int(keys::kTotalScores, 2000);
  store.set_int(keys::best_level_stars(1), 3);
  store.set_int(keys::best_level_stars(2), 2);
  store.set_int(keys::best_level_stars(3), 1);
  store.set_int(keys::best_ring_stars(1), 2);
  open_menu();
  shoot("consent");
  click("Canvas/AcceptPage/Box/Accept");
  shoot("start");
  click("Canvas/StartPanel/Play");
  shoot("mode_selection");
  click("Canvas/ModeSelection/Transport");
  shoot("transport_levels");
  click("Canvas/LevelPage/Levels/Level3");
  shoot("garage_owned");
  const Vec3 owned_centre = mean(0.4f, 0.35f, 0.6f, 0.6f);
  const Vec3 left_floor = mean(0.0f, 0.35f, 0.08f, 0.6f);
  EXPECT_GT(glm::length(owned_centre - left_floor), 20.0f) << "a bus stands in the middle of the garage";
  click("Canvas/Garage/Next");
  click("Canvas/Garage/Next");
  shoot("garage_locked");
  click("Canvas/Garage/Back");
  shoot("back_from_garage_loading");
  frames(150);
  click("Canvas/LevelPage/Back");
  click("Canvas/ModeSelection/Ring");
  shoot("ring_levels");
  click("Canvas/RingPage/Back");
  click("Canvas/ModeSelection/Back");
  click("Canvas/StartPanel/Settings");
  shoot("settings_sound_on");
  const Vec3 on_button = mean(0.5f, 0.26f, 0.62f, 0.3f);
  click("Canvas/SettingsPage/Box/Sound/SndOn");
  click("Canvas/SettingsPage/Box/RenderScale/Scale75");
  click("Canvas/SettingsPage/Box/Shadows/Off");
  shoot("settings_sound_off_extras");
  const Vec3 off_button = mean(0.5f, 0.26f, 0.62f, 0.3f);
  EXPECT_GT(glm::length(on_button - off_button), 30.0f) << "the sound-off icon replaced the sound-on one";
  click("Canvas/SettingsPage/Box/Close");
  engine->input().set_key(kBackKey, true);
  frames(1);
  engine->input().set_key(kBackKey, false);
  frames(10);
  shoot("exit");
}

// The ten buses turned through with Next: each is drawn (garage_bus_K.png) and each looks unlike
// the one before it where the bus stands (another body, not only another paint).
TEST_F(MenuWindow, GarageShowsTenDifferentBuses) {
  engine->store().set_int(keys::kFirstRun, 3);
  open_menu();
  click("Canvas/StartPanel/Play");
  click("Canvas/ModeSelection/Transport");
  click("Canvas/LevelPage/Levels/Level1");
  frames(40);
  std::vector<std::uint8_t> previous;
  for (int bus = 0; bus < 10; ++bus) {
    SCOPED_TRACE(bus);
    shoot(("garage_bus_" + std::to_string(bus)).c_str());
    // The bus's outline: which pixels of the middle differ from the floor's colour.
    const auto& pixels = present->last_frame();
    const glm::ivec2 size = present->last_frame_size();
    const Vec3 floor = mean(0.0f, 0.62f, 0.06f, 0.7f);
    std::vector<std::uint8_t> outline;
    for (int y = size.y * 25 / 100; y < size.y * 75 / 100; y += 4)
      for (int x = size.x * 15 / 100; x < size.x * 85 / 100; x += 4) {
        const size_t i = (static_cast<size_t>(y) * size.x + x) * 4;
        outline.push_back(glm::length(Vec3(pixels[i], pixels[i + 1], pixels[i + 2]) - floor) > 40.0f);
      }
    if (!previous.empty()) {
      std::size_t changed = 0;
      for (std::size_t k = 0; k < outline.size(); ++k) changed += outline[k] != previous[k];
      EXPECT_GT(changed, outline.size() / 50) << "bus " << bus << " has the outline of bus " << bus - 1;
    }
    previous = outline;
    click("Canvas/Garage/Next");
    frames(40);
  }
}

TEST_F(MenuWindow, SavedDisplaySettingsApplyAtMenuStart) {
  DesktopSettings::current().render_scale_percent = 75;
  DesktopSettings::current().shadows = false;
  open_menu();
  EXPECT_FLOAT_EQ(present->render_scale(), 0.75f);
  EXPECT_FALSE(present->shadows_enabled());
  present->set_render_scale(1.0f);  // the presentation keeps them across scenes
  present->set_shadows_enabled(true);
}

TEST_F(MenuWindow, LoadingPageWithItsSpinner) {
  ASSERT_TRUE(engine->scenes().load_now(std::string_view("Loading")));
  frames(60);
  shoot("loading");
  EXPECT_TRUE(engine->system<PhoneServices>()->busy_indicator_shown());
}

// PLAY pressed with a finger through the UI's hit test, at two frame rates (the second visit
// finds the programs built): the frame it was pressed in shows the menu's loading page, the
// level's scene is built as that frame ends, then waits behind a loading page, its clock and
// frame count standing, while its programs are built; its first drawn frame builds none.
class PlayFromTheGarage : public MenuWindow {
 protected:
  // Opens the garage of transport level 1 and puts a finger on PLAY as the window's input brings
  // it: down for a frame, then up; runs the frame the finger lifts in (PLAY's frame).
  void press_play(float dt) {
    engine->store().set_int(keys::kFirstRun, keys::kFirstRunDone);
    open_menu();
    click("Canvas/StartPanel/Play");
    click("Canvas/ModeSelection/Transport");
    click("Canvas/LevelPage/Levels/Level1");
    SceneObject* play = engine->find("Canvas/Garage/Select", true);
    ASSERT_NE(play, nullptr);
    const auto corners = play->get_component<UiWidget>()->screen_quad().corners();
    const Vec2 centre = (corners[0] + corners[2]) * 0.5f;
    ASSERT_EQ(ui->hit_test(centre), play->get_component<UiWidget>()) << "PLAY takes the finger";
    const Vec2 finger(centre.x, static_cast<float>(present->last_frame_size().y) - centre.y);  // from the bottom
    engine->input().touch_down(1, finger);
    engine->run_frame(dt);
    EXPECT_EQ(engine->scenes().active_build_index(), 1) << "nothing happens while the finger is down";
    engine->input().touch_up(1, finger);
    engine->run_frame(dt);
  }
  // Frames until one draws the scene (not the loading page).
  void run_until_drawn(float dt) {
    for (int n = 0; n < 100000; ++n) {
      engine->run_frame(dt);
      if (!engine->scene_start_held() && present->renderer().stats().views > 0) return;
    }
    ADD_FAILURE() << "the scene is never drawn";
  }
  void back_to_menu(float dt) {
    engine->scenes().load(1);
    engine->run_frame(dt);
    while (engine->scene_start_held()) engine->run_frame(dt);
  }
  const Vec3 page{5, 8, 14};  // the loading page's colour
};

TEST_F(PlayFromTheGarage, TheLevelWaitsBehindTheLoadingPageUntilItsProgramsAreBuilt) {
  for (const float frame_rate : {60.0f, 24.0f}) {
    SCOPED_TRACE(frame_rate);
    const float dt = 1.0f / frame_rate;
    press_play(dt);
    if (frame_rate == 60.0f) shoot("play_pressed");
    EXPECT_LT(glm::length(mean(0.0f, 0.0f, 0.2f, 0.2f) - page), 6.0f) << "PLAY's frame shows the loading page";
    EXPECT_EQ(engine->scenes().active_build_index(), 2) << "the level's scene is built as PLAY's frame ends";
    const std::uint64_t frame_count = engine->clock().frame_count();
    const double time = engine->clock().time();
    int held = 0;
    while (engine->scene_start_held() && held < 100000) {
      engine->run_frame(dt);
      ++held;
      if (held == 1 && frame_rate == 60.0f) shoot("level_loading");
      EXPECT_LT(glm::length(mean(0.8f, 0.8f, 1.0f, 1.0f) - page), 6.0f) << "held frame " << held;
    }
    EXPECT_GE(held, 1) << "the level's programs are built behind the page";
    EXPECT_EQ(engine->clock().frame_count(), frame_count) << "held frames are no frames of the game";
    EXPECT_EQ(engine->clock().time(), time);
    // What the level's starts made (its traffic) may take it back behind the page once more.
    run_until_drawn(dt);
    EXPECT_EQ(present->renderer().stats().programs_built, 0) << "the level's first drawn frame builds no program";
    EXPECT_GT(present->renderer().stats().objects_drawn, 100) << "the level is drawn";
    EXPECT_GT(engine->clock().time(), time);
    back_to_menu(dt);
  }
}

}  // namespace
}  // namespace rr::testing
