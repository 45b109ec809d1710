/*
 * Prepares a run that skips the menu. The ring count is read straight from the JSON scene files,
 * without loading a scene, and comes back as -1 with a message on failure. The run flags are
 * turned into the selection the level reads, and a scene-load handler enables the autopilots it
 * finds.
 */
#include "app/direct_start.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "app/replay.h"
#include "platform/core/bounded_read.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "play/autopilot.h"
#include "progress/progress_keys.h"

namespace rr {

namespace fs = std::filesystem;

namespace {

// Failure is reported as a null JSON value with `error` filled in, so callers test is_null()
// before going on.
nlohmann::json read_json(const fs::path& path, std::string& error) {
  std::string text, problem;
  if (!read_bounded_file(path.string(), text, problem)) {
    error = fmt::format("{}: {}", path.string(), problem);
    return nullptr;
  }
  try {
    // The last two arguments make syntax errors throw, for the catch below, and let the files
    // contain comments.
    return nlohmann::json::parse(text, nullptr, true, true);
  } catch (const std::exception& e) {
    error = fmt::format("{}: {}", path.string(), e.what());
    return nullptr;
  }
}

// The "RingLevels" list of the first GameManager in a tree of scene objects; -1 when none.
int ring_levels_in(const nlohmann::json& objects) {
  if (!objects.is_array()) return -1;
  for (const nlohmann::json& object : objects) {
    if (!object.is_object()) continue;
    if (auto components = object.find("components"); components != object.end() && components->is_array()) {
      for (const nlohmann::json& component : *components) {
        if (!component.is_object() || component.value("type", std::string()) != "GameManager") continue;
        auto rings = component.find("RingLevels");
        // A GameManager without a list gives 0, not -1, and that ends the search too: callers
        // treat only negative results as not found.
        return rings != component.end() && rings->is_array() ? static_cast<int>(rings->size()) : 0;
      }
    }
    if (auto children = object.find("children"); children != object.end()) {
      if (int found = ring_levels_in(*children); found >= 0) return found;
    }
  }
  return -1;
}

}  // namespace

int level_scene_ring_count(const std::string& assets_dir, std::string& error) {
  const fs::path scenes = fs::path(assets_dir) / "scenes";
  const nlohmann::json catalogue = read_json(scenes / "scenes.json", error);
  if (catalogue.is_null()) return -1;
  auto list = catalogue.find("build_list");
  // The index is 2, so the list needs at least three entries; this is checked before indexing
  // because operator[] on a const array does no bounds check.
  if (!catalogue.is_object() || list == catalogue.end() || !list->is_array() || list->size() <= kLevelSceneIndex ||
      !(*list)[kLevelSceneIndex].is_string()) {
    error = fmt::format("{}: the build list has no level scene (index {})", (scenes / "scenes.json").string(),
                        kLevelSceneIndex);
    return -1;
  }
  const fs::path file = scenes / (*list)[kLevelSceneIndex].get<std::string>();
  const nlohmann::json scene = read_json(file, error);
  if (scene.is_null()) return -1;
  const int count = scene.is_object() && scene.contains("objects") ? ring_levels_in(scene["objects"]) : -1;
  if (count < 0) error = fmt::format("{}: no GameManager with ring levels", file.string());
  return count;
}

// Later flags win: level 5 with ring 3 selects ring mode at ring 3, and adding island selects
// island mode. Bus 0 is a real choice, so a negative value means none was given. Unlike the
// selection, the bus is written to the store.
void apply_direct_start(Engine& engine, const RunFlags& flags) {
  if (flags.level > 0) SelectionState::StageSelection = flags.level;
  if (flags.ring > 0) {
    SelectionState::StageSelection = kStageRingMode;
    SelectionState::RingSelection = flags.ring;
  }
  if (flags.island) SelectionState::StageSelection = kStageIslandMode;
  if (flags.level > 0 || flags.ring > 0 || flags.island) SelectionState::instPanel = true;
  if (flags.bus >= 0) engine.store().set_int(keys::kSelectBus, flags.bus);
}

void enable_autopilot_on_every_load(Engine& engine) {
  // The subscription is not kept, so call this once per engine; a second call would add a second
  // handler.
  engine.scenes().on_loaded([&engine](const SceneInfo& scene) {
    const std::vector<Autopilot*> pilots = engine.find_objects_of_type<Autopilot>(true);
    for (Autopilot* pilot : pilots) pilot->set_enabled(true);
    if (!pilots.empty()) log::info("autopilot: driving in scene {}", scene.name);
  });
}

}  // namespace rr
