#pragma once
// What the renderer's window tests share: a game window with its presentation under the test X
// server, the scene files of the source tree, and ways to read the pixels back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/render/presentation.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/render/render_components.h"
#include "platform/scene/scene_file.h"
#include "source_files.h"

namespace rr::testing {

struct Window : ::testing::Test {
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    register_render_components();
    register_scene_settings();
    engine = std::make_unique<Engine>();
    PresentationOptions options;
    options.window.vsync = false;
    options.window.target_frame_rate = 0;
    std::string error;
    auto made = Presentation::create(*engine, options, &error);
    ASSERT_NE(made, nullptr) << error;
    presentation = &engine->add_system(std::move(made));
  }
  void TearDown() override {
    engine.reset();
  }
  std::unique_ptr<Engine> engine;
  Presentation* presentation = nullptr;
};

struct Rgb {
  int r, g, b;
};

inline Rgb average(const std::vector<std::uint8_t>& rgba, int width, int x0, int y0, int half) {
  long r = 0, g = 0, b = 0, n = 0;
  for (int y = y0 - half; y <= y0 + half; ++y)
    for (int x = x0 - half; x <= x0 + half; ++x, ++n) {
      const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      r += p[0], g += p[1], b += p[2];
    }
  return {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
}

// Pixels whose red, green and blue differ by more than `threshold` in sum.
inline long differing_pixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int threshold) {
  long n = 0;
  for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
    n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > threshold;
  return n;
}

// A scene of a 60-degree camera 16 m before an unlit blue wall, with `objects` (scene-file objects,
// each preceded by a comma) in between.
inline std::string sprites_before_a_wall(const std::string& objects) {
  return R"({
    "assets": {"material": {"Wall": {"color": "#203060", "unlit": true}}},
    "objects": [
      {"name": "Cam", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera", "fieldOfView": 60}]},
      {"name": "Wall", "position": [0, 0, 6], "scale": [60, 40, 0.2],
       "components": [{"type": "MeshRenderer", "mesh": "Cube", "material": "Wall"}]})" + objects + "]}";
}

}  // namespace rr::testing
