#pragma once
// Pictures of a traffic scene for people to look at: opens the real window on an engine and writes
// the frame after next to the build folder, checking that the picture is not blank.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/present/render/presentation.h"
#include "platform/present/render/render_components.h"

namespace rr::traffic_testing {

// A sun from above one side and the main camera, which reaches 600 m; returns the camera's object.
inline SceneObject& add_sun_and_camera(Engine& engine) {
  SceneObject& sun = engine.create_object("Sun");
  sun.transform().set_rotation(math::euler(50, 30, 0));
  sun.add_component<Light>().type = LightType::directional;
  SceneObject& eye = engine.create_object("Camera");
  eye.tag = "MainCamera";
  eye.add_component<Camera>().farClipPlane = 600.0f;
  return eye;
}

class WindowShots {
 public:
  // Fails the test (and leaves ready() false) when no window can be had.
  WindowShots(Engine& engine, float frame_seconds) : engine_(engine), frame_seconds_(frame_seconds) {
    PresentationOptions options;
    options.window.vsync = false;
    options.window.target_frame_rate = 0;
    std::string error;
    auto made = Presentation::create(engine, options, &error);
    EXPECT_NE(made, nullptr) << error;
    if (!made) return;
    presentation_ = &engine.add_system(std::move(made));
    presentation_->keep_last_frame(true);
  }

  bool ready() const { return presentation_ != nullptr; }
  // The last picture shot, RGBA rows.
  const std::vector<std::uint8_t>& last_frame() const { return presentation_->last_frame(); }

  void shoot(const std::string& name) {
    const std::string path = std::string(RINGROAD_BINARY_DIR) + "/" + name;
    std::filesystem::remove(path);
    presentation_->capture_at_frame(path, engine_.frame_count() + 2);
    for (int i = 0; i < 2; ++i) engine_.run_frame(frame_seconds_);
    EXPECT_GT(std::filesystem::file_size(path), 10000u) << name;
    // Colours counted in 4 bits a channel: a blank or one-colour frame has a handful.
    std::vector<bool> seen(4096);
    int distinct = 0;
    const auto& rgba = presentation_->last_frame();
    for (size_t i = 0; i < rgba.size(); i += 4) {
      const int key = (rgba[i] >> 4) << 8 | (rgba[i + 1] >> 4) << 4 | (rgba[i + 2] >> 4);
      if (!seen[size_t(key)]) seen[size_t(key)] = true, ++distinct;
    }
    EXPECT_GT(distinct, 20) << name << ": not a blank picture";
  }

 private:
  Engine& engine_;
  float frame_seconds_;
  Presentation* presentation_ = nullptr;
};

}  // namespace rr::traffic_testing
