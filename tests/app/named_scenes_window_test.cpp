// Every named scene of assets/scenes/scenes.json, started from the command line as a player
// would (`--scene NAME`) in a real window, shows a picture with something in it: not only sky
// and floor. The demo scene shows its toolkit-built bus on the turntable. Screenshots are left
// in the build folder (scene_NAME.png) for a person to look at.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "app/game_runs.h"

namespace rr {
namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  bool load(const std::string& path) {
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (!data) return false;
    rgb.assign(data, data + static_cast<std::size_t>(width) * height * 3);
    stbi_image_free(data);
    return true;
  }
  // Colours told apart at 5 bits a channel, so gradients and shading count but noise does not.
  std::size_t distinct_colours() const {
    std::set<int> seen;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) seen.insert((rgb[i] >> 3) << 10 | (rgb[i + 1] >> 3) << 5 | (rgb[i + 2] >> 3));
    return seen.size();
  }
  // Pixels of a strong yellow, the demo bus's paint in light or shade.
  std::size_t yellow_pixels() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
      if (rgb[i] > 110 && rgb[i + 1] > 80 && rgb[i + 2] < rgb[i + 1] / 3 && rgb[i] >= rgb[i + 1]) ++count;
    return count;
  }
};

std::vector<std::string> named_scenes() {
  std::ifstream in(std::string(RINGROAD_SOURCE_DIR) + "/assets/scenes/scenes.json");
  const nlohmann::json catalogue = nlohmann::json::parse(in);
  std::vector<std::string> names;
  for (const auto& [name, file] : catalogue.at("named").items()) names.push_back(name);
  return names;
}

TEST(NamedScenesInAWindow, EachShowsMoreThanSkyAndFloor) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  TempFolder data("named_scenes");
  for (const std::string& name : named_scenes()) {
    SCOPED_TRACE(name);
    const std::string shot = std::string(RINGROAD_BINARY_DIR) + "/scene_" + name + ".png";
    const GameRun run = run_game("--scene " + name + " --windowed --size 640x360 --data-dir " + data.at("") +
                                 " --screenshot " + shot + " --frames 75");
    ASSERT_EQ(run.status, 0) << run.output;
    Picture picture;
    ASSERT_TRUE(picture.load(shot)) << shot;
    EXPECT_GT(picture.distinct_colours(), 60u) << "a blank or two-colour picture";
    if (name == "demo") {
      EXPECT_GT(picture.yellow_pixels(), 640u * 360u / 50) << "the bus on the turntable";
    }
  }
}

}  // namespace
}  // namespace rr
