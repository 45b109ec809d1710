#pragma once
// The menu scene from its file in a headless engine: every component registered, the headless
// phone services, the UI laying out and hit-testing a 1280 x 720 screen, and a build list whose
// start and level scenes are stand-ins (an empty object each), so `Play` can be seen to load the
// level without building it. Clicks go through the UI's own hit test, as a finger would: a covered
// or hidden button is not pressed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/registration.h"
#include "menu/menu_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/device/phone_services.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/ui/ui_system.h"
#include "platform/scene/scene_file.h"
#include "progress/desktop_settings.h"
#include "progress/progress_keys.h"
#include "source_files.h"

namespace rr::testing {

inline std::string menu_scene_path() { return source_dir() + "/assets/scenes/menu.json"; }

class MenuWorld {
 public:
  static constexpr float kFrame = 1.0f / 60;
  static constexpr int kMenuScene = 1;
  static constexpr int kLevelScene = 2;

  // `store_path` empty: the store lives in memory.
  // `real_level`: the level scene from its file instead of the stand-in.
  explicit MenuWorld(const std::string& store_path = {}, bool real_level = false)
      : engine(store_path.empty() ? std::make_unique<PreferenceStore>() : std::make_unique<PreferenceStore>(store_path)) {
    register_all_components();
    reset_selection_state();
    DesktopSettings::current() = DesktopSettings{};
    desktop_settings_file().clear();
    phone = &engine.add_system(PhoneServices::headless());
    UiOptions options;
    options.draw = false;
    ui = &engine.add_system(std::make_unique<UiSystem>(options));
    add_builtin_render_assets(engine);
    engine.add_system(std::make_unique<AudioSystem>(engine, true));  // the synthesised clips the bus models name
    auto stand_in = [](const char* name) {
      return std::make_shared<FunctionSceneSource>([name](Engine& e) { e.create_object(name); });
    };
    engine.scenes().add_to_build_list("start", stand_in("StartStandIn"));
    engine.scenes().add_to_build_list("menu", std::make_shared<SceneFileSource>(menu_scene_path(), "assets/scenes/menu.json"));
    if (real_level) {
      engine.scenes().add_to_build_list(
          "level", std::make_shared<SceneFileSource>(source_dir() + "/assets/scenes/level.json", "assets/scenes/level.json"));
    } else {
      engine.scenes().add_to_build_list("level", stand_in("LevelStandIn"));
    }
  }

  PreferenceStore& store() { return engine.store(); }
  void frame() { engine.run_frame(kFrame); }
  void run(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += kFrame) frame();
  }

  // Loads the menu at once and runs two frames (creation, start, a first frame step, a layout).
  void open_menu() {
    ASSERT_TRUE(engine.scenes().load_now(kMenuScene)) << log.lines().back().text;
    frame();
    frame();
  }

  MenuManager& menu() {
    MenuManager* m = MenuManager::Instance.get();
    if (!m) throw std::runtime_error("no MenuManager");
    return *m;
  }
  SceneObject* find(const std::string& path) { return engine.find(path, true); }
  bool shown(const std::string& path) {
    SceneObject* o = find(path);
    return o && o->active_in_hierarchy();
  }

  // A finger down and up at the centre of where the widget was last laid out, then a frame.
  // Returns the path of what the finger landed on ("" for nothing).
  std::string click(const std::string& path) {
    SceneObject* target = find(path);
    if (!target) return "<" + path + " not in the scene>";
    auto* widget = target->get_component<UiWidget>();
    if (!widget) return "<" + path + " is not a widget>";
    if (!target->active_in_hierarchy()) return "<" + path + " hidden>";
    UiWidget* hit = ui->click_on(*widget);
    std::string landed_on = hit ? hit->object().path() : "";  // before the frame: a load may take the scene away
    frame();
    return landed_on;
  }
  void back_key() {
    engine.input().set_key(kBackKey, true);
    frame();
    engine.input().set_key(kBackKey, false);
    frame();
  }

  LogMute mute;
  LogCapture log;
  Engine engine;
  PhoneServices* phone = nullptr;
  UiSystem* ui = nullptr;
};

// A folder removed with the test.
class TempFolder {
 public:
  TempFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("ringroad-menu-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const char* name) const { return (path_ / name).string(); }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path path_;
};

}  // namespace rr::testing
