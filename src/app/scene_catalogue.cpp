/*
 * Works out which folder holds the game's assets and registers a source for each scene file its
 * catalogue lists. Only an unreadable or unparsable catalogue is an error; a missing section or an
 * entry that is not a string is passed over.
 */
#include "app/scene_catalogue.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "platform/core/bounded_read.h"
#include "platform/core/engine.h"
#include "platform/scene/scene_file.h"

namespace rr {
namespace fs = std::filesystem;

bool load_scene_catalogue(Engine& engine, const std::string& assets_dir, std::string& error) {
  fs::path scenes = fs::path(assets_dir) / "scenes";
  std::string text, problem;
  if (!read_bounded_file((scenes / "scenes.json").string(), text, problem)) {
    error = fmt::format("{}: the scene catalogue {}", (scenes / "scenes.json").string(), problem);
    return false;
  }
  nlohmann::json catalogue;
  try {
    // The two flags make bad syntax throw, which the catch turns into the error text, and let the
    // file hold comments.
    catalogue = nlohmann::json::parse(text, nullptr, true, true);
  } catch (const std::exception& e) {
    error = fmt::format("assets/scenes/scenes.json: {}", e.what());
    return false;
  }
  auto add = [&](const std::string& file) {
    return std::make_shared<SceneFileSource>((scenes / file).string(), "assets/scenes/" + file);
  };
  if (auto list = catalogue.find("build_list"); list != catalogue.end() && list->is_array()) {
    for (const auto& file : *list) {
      if (!file.is_string()) continue;
      // Folder and last extension are dropped: "town/ring.json" is listed as "ring".
      std::string name = fs::path(file.get<std::string>()).stem().string();
      engine.scenes().add_to_build_list(name, add(file.get<std::string>()));
    }
  }
  if (auto named = catalogue.find("named"); named != catalogue.end() && named->is_object()) {
    for (auto it = named->begin(); it != named->end(); ++it)
      if (it->is_string()) engine.scenes().add_named(it.key(), add(it->get<std::string>()));
  }
  return true;
}

// The first choice that applies wins, with the environment variable ahead of the installed folder;
// only the installed folder is checked for a catalogue before it is returned.
std::string find_assets_dir(const std::string& given, const char* argv0) {
  if (!given.empty()) return given;
  if (const char* env = std::getenv("RINGROAD_ASSETS"); env && *env) return env;
  std::error_code ignored;
  fs::path exe = fs::canonical("/proc/self/exe", ignored);
  if (exe.empty() && argv0) exe = fs::absolute(argv0, ignored);
  // An executable at /opt/x/bin/game leads to /opt/x/share/ringroad/assets.
  fs::path installed = exe.parent_path().parent_path() / "share" / "ringroad" / "assets";
  if (fs::exists(installed / "scenes" / "scenes.json", ignored)) return installed.string();
  return std::string(RINGROAD_SOURCE_DIR) + "/assets";
}

}  // namespace rr
