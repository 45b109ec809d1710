// Bodies drawn between physics steps: steps come at 50 Hz, frames at other rates, and a body
// moving at a steady speed must still be drawn moving steadily, while the simulation keeps the
// steps' own poses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_system.h"
#include "platform/present/render/presentation.h"
#include "platform/present/render/render_components.h"
#include "platform/scene/scene_file.h"

namespace rr {
namespace {

// A free body coasting along +x (no gravity, no drag) with a part of it drawn on a child.
const char* kScene = R"({
  "objects": [
    {"name": "Cam", "tag": "MainCamera", "position": [0, 2, -20],
     "components": [{"type": "Camera", "farClipPlane": 5000}]},
    {"name": "Car", "position": [0, 0, 0],
     "components": [{"type": "RigidBody", "useGravity": false, "drag": 0, "angularDrag": 0},
                    {"type": "MeshRenderer", "mesh": "Cube", "material": "Default"}],
     "children": [{"name": "Roof", "position": [0, 1, 0],
                   "components": [{"type": "MeshRenderer", "mesh": "Cube", "material": "Default"}]}]}
  ]
})";

constexpr float kSpeed = 10.0f;  // m/s

struct World {
  std::unique_ptr<Engine> engine;
  Presentation* presentation = nullptr;
  SceneObject* car = nullptr;
};

World coasting_car() {
  register_render_components();
  register_physics_components();
  World w;
  w.engine = std::make_unique<Engine>();
  PhysicsSystem::of(*w.engine);
  PresentationOptions options;
  options.headless = true;
  options.sync_headless = true;
  w.presentation = &w.engine->add_system(Presentation::create(*w.engine, options));
  std::string error;
  EXPECT_TRUE(load_scene_text(*w.engine, kScene, "coast.json", error)) << error;
  w.engine->run_frame(0.0f);  // the body joins the world
  w.car = w.engine->find("Car");
  w.car->get_component<RigidBody>()->set_velocity({kSpeed, 0, 0});
  return w;
}

float drawn_x(World& w, const char* name) {
  const render::ObjectId handle = w.engine->find(name)->get_component<MeshRenderer>()->handle;
  const glm::mat4* world = w.presentation->renderer().object_transform(handle);
  return world ? (*world)[3].x : NAN;
}

struct FrameRate {
  float seconds;
  const char* why;
};
const FrameRate kFrameRates[] = {
    {1.0f / 60, "60 Hz: five frames to six steps, one frame in six without a step"},
    {1.0f / 75, "75 Hz: two frames in five without a step"},
    {1.0f / 144, "144 Hz: most frames between the same two steps"},
    {1.0f / 30, "30 Hz: one or two steps a frame"},
};

TEST(DrawnMotion, SteadySpeedIsDrawnAtEvenSpacingAtEveryFrameRate) {
  LogMute quiet;
  for (const FrameRate& rate : kFrameRates) {
    SCOPED_TRACE(rate.why);
    World w = coasting_car();
    for (int i = 0; i < 10; ++i) w.engine->run_frame(rate.seconds);  // past the first steps
    std::vector<float> body, roof;
    for (int i = 0; i < 30; ++i) {
      w.engine->run_frame(rate.seconds);
      body.push_back(drawn_x(w, "Car"));
      roof.push_back(drawn_x(w, "Roof"));
    }
    const float expected = kSpeed * rate.seconds;
    for (size_t i = 1; i < body.size(); ++i) {
      EXPECT_NEAR(body[i] - body[i - 1], expected, 1e-3f) << "frame " << i;
      EXPECT_NEAR(roof[i] - roof[i - 1], expected, 1e-3f) << "the child rides along, frame " << i;
    }
    // The simulation keeps the step's pose: the object stands where the last step put it, at most
    // one step ahead of where it is drawn.
    const float stepped = w.car->transform().position().x;
    const float steps = stepped / (kSpeed * Clock::kFixedDelta);
    EXPECT_NEAR(steps, std::round(steps), 1e-3f);
    EXPECT_GE(stepped, body.back());
    EXPECT_LE(stepped - body.back(), kSpeed * Clock::kFixedDelta + 1e-4f);
  }
}

TEST(DrawnMotion, MovedByGameCodeIsDrawnWhereItWasPutNotSlidThere) {
  LogMute quiet;
  World w = coasting_car();
  for (int i = 0; i < 10; ++i) w.engine->run_frame(1.0f / 60);
  w.car->transform().set_position({500, 0, 0});  // a reset, between frames
  w.engine->run_frame(0.004f);                   // no step falls in this frame
  EXPECT_FLOAT_EQ(drawn_x(w, "Car"), 500.0f);
  for (int i = 0; i < 3; ++i) {
    w.engine->run_frame(1.0f / 60);
    EXPECT_GE(drawn_x(w, "Car"), 500.0f) << "no slide back from the old place, frame " << i;
    EXPECT_LT(drawn_x(w, "Car"), 502.0f);
  }
}

}  // namespace
}  // namespace rr
