// The ring levels a --ring value is checked against: counted from the level scene's controller
// in the scene file, wherever in the tree it sits; a catalogue or scene that cannot tell says why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/direct_start.h"

namespace rr {
namespace {

namespace fs = std::filesystem;

TEST(DirectStart, RingLevelsAreCountedFromTheLevelScenesController) {
  const fs::path assets = fs::temp_directory_path() / ("ringroad_rings_" + std::to_string(::getpid()));
  fs::create_directories(assets / "scenes");
  const std::string catalogue = R"({"build_list": ["a.json", "b.json", "level.json"]})";
  const std::string nested = R"({"objects": [{"name": "Root", "children": [{"name": "Other",
      "components": [{"type": "Timer"}]}, {"name": "GameManager", "components": [{"type": "Light"},
      {"type": "GameManager", "RingLevels": ["R/1", "R/2", "R/3"]}]}]}]})";
  struct Case {
    std::string catalogue, scene;
    int count;
    std::string message;
    const char* why;
  };
  const Case cases[] = {
      {catalogue, nested, 3, "", "the controller two levels down"},
      {catalogue, R"({"objects": [{"components": [{"type": "GameManager"}]}]})", 0, "", "a controller without rings"},
      {catalogue, R"({"objects": [{"name": "Empty"}]})", -1, "no GameManager", "no controller"},
      {catalogue, "{ broken", -1, "level.json", "a broken scene file"},
      {R"({"build_list": ["a.json"]})", nested, -1, "has no level scene (index 2)", "a short build list"},
      {"[1, 2", nested, -1, "scenes.json", "a broken catalogue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::ofstream(assets / "scenes" / "scenes.json") << c.catalogue;
    std::ofstream(assets / "scenes" / "level.json") << c.scene;
    std::string error;
    EXPECT_EQ(level_scene_ring_count(assets.string(), error), c.count);
    if (!c.message.empty()) {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
  fs::remove_all(assets);
}

}  // namespace
}  // namespace rr
