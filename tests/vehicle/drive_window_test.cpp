// The test drive in a real window, with the game's own backends: pulls away through the input
// axes, then screenshots the chase view with the readouts into the build folder
// (vehicle_testdrive.png) for a person to look at, and checks the picture is not empty; and the
// same bus driven by a (virtual) game pad.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/input/virtual_pad.h"
#include "platform/present/render/presentation.h"
#include "platform/present/render/render_components.h"
#include "vehicle/bike_control.h"
#include "test_drive_window.h"

namespace rr {
namespace {

using testing::open_test_drive;

TEST(TestDriveWindow, ChaseViewWithReadouts) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  LogMute quiet;
  Engine engine;
  ASSERT_TRUE(open_test_drive(engine));
  std::string error;
  Presentation& presentation = *Presentation::of(engine);
  presentation.keep_last_frame(true);

  BikeControl& bus = *engine.find("Bus")->get_component<BikeControl>();
  engine.input().set_axis("Vertical", 1.0f);
  for (int frame = 0; frame < 240 && !engine.quit_requested(); ++frame) {
    if (frame == 150) engine.input().set_axis("Horizontal", 0.4f);
    engine.run_frame(1.0f / 60.0f);
  }
  EXPECT_GT(bus.speed, 20.0f);
  const std::string shot = std::string(RINGROAD_BINARY_DIR) + "/vehicle_testdrive.png";
  ASSERT_TRUE(presentation.capture_now(shot, &error)) << error;

  const auto& pixels = presentation.last_frame();
  const glm::ivec2 size = presentation.last_frame_size();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(size.x) * size.y * 4);
  // The bus's yellow paint in the middle of the picture, below the horizon.
  int yellow = 0;
  for (int y = size.y / 3; y < size.y; ++y) {
    for (int x = size.x / 4; x < 3 * size.x / 4; ++x) {
      const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * size.x + x) * 4];
      if (p[0] > 150 && p[1] > 110 && p[2] < 90) ++yellow;
    }
  }
  EXPECT_GT(yellow, size.x * size.y / 100) << "the bus fills part of the chase view";
}

TEST(TestDriveWindow, GamePadDrivesTheBus) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  LogMute quiet;
  Engine engine;
  ASSERT_TRUE(open_test_drive(engine));
  VirtualPad pad;
  if (!pad.ok()) GTEST_SKIP() << "no virtual joysticks in this SDL";
  BikeControl& bus = *engine.find("Bus")->get_component<BikeControl>();
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
  pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);  // full throttle
  for (int frame = 0; frame < 150; ++frame) engine.run_frame(1.0f / 60.0f);
  EXPECT_GT(bus.speed, 15.0f) << "the right trigger drives";
  EXPECT_GE(bus.currentGear, 1);
  const float heading = bus.transform().euler_angles().y;
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);  // stick right
  for (int frame = 0; frame < 90; ++frame) engine.run_frame(1.0f / 60.0f);
  EXPECT_GT(math::delta_angle(heading, bus.transform().euler_angles().y), 5.0f) << "the left stick steers";
  pad.button(SDL_CONTROLLER_BUTTON_A, true);  // south: hand brake
  engine.run_frame(1.0f / 60.0f);
  engine.run_frame(1.0f / 60.0f);
  EXPECT_TRUE(bus.brake);
}

// How far a drawn point went in each frame, along the ground.
std::vector<float> ground_steps(const std::vector<glm::vec3>& points) {
  std::vector<float> steps;
  for (size_t i = 1; i < points.size(); ++i)
    steps.push_back(glm::length(glm::vec2(points[i].x - points[i - 1].x, points[i].z - points[i - 1].z)));
  return steps;
}

// Physics steps at 50 Hz: without drawing between them, a frame now and then (at 60 Hz) or most
// frames (at 144 Hz) show the bus where the last frame did, and the next one jumps.
TEST(TestDriveWindow, BusAndChaseCameraMoveSmoothlyAtEveryFrameRate) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  LogMute quiet;
  for (const float hz : {60.0f, 144.0f}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(hz)) + " Hz");
    Engine engine;
    ASSERT_TRUE(open_test_drive(engine));
    Presentation& presentation = *Presentation::of(engine);
    SceneObject& bus = *engine.find("Bus");
    const MeshRenderer* part = bus.get_component_in_children<MeshRenderer>();
    ASSERT_NE(part, nullptr);
    engine.input().set_axis("Vertical", 1.0f);
    const float frame = 1.0f / hz;
    for (int i = 0; i < static_cast<int>(1.5f * hz); ++i) engine.run_frame(frame);  // rolling now
    std::vector<glm::vec3> drawn_bus, drawn_camera;
    for (int i = 0; i < 40; ++i) {
      engine.run_frame(frame);
      const glm::mat4* world = presentation.renderer().object_transform(part->handle);
      ASSERT_NE(world, nullptr);
      drawn_bus.push_back(glm::vec3((*world)[3]));
      const Camera* camera = Camera::main(engine);
      ASSERT_NE(camera, nullptr);
      drawn_camera.push_back(camera->drawn_position);
    }
    const std::vector<float> bus_steps = ground_steps(drawn_bus), camera_steps = ground_steps(drawn_camera);
    for (size_t i = 1; i < bus_steps.size(); ++i) {
      EXPECT_GT(bus_steps[i], 0.0f) << "frame " << i << ": the bus is drawn moving";
      EXPECT_NEAR(bus_steps[i], bus_steps[i - 1], 0.25f * std::max(bus_steps[i], bus_steps[i - 1]))
          << "frame " << i << ": the bus moves about as far as in the frame before";
      EXPECT_NEAR(camera_steps[i], camera_steps[i - 1], 0.25f * std::max(camera_steps[i], camera_steps[i - 1]))
          << "frame " << i << ": the camera too";
    }
  }
}

}  // namespace
}  // namespace rr
