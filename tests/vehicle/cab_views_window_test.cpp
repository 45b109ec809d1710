// The bus's own camera views in the real level scene and a real window, for every bus of the
// garage: the cab view shows the dashboard and a steering wheel that turns with the steering, and
// the side view keeps the whole bus in front of the camera's near plane. Pictures go to the build
// folder (cab_view_bus<K>.png, side_view_bus<K>.png) for people to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/present/render/presentation.h"
#include "play/level_world.h"
#include "traffic/window_shots.h"
#include "vehicle/bike_camera.h"
#include "vehicle/bike_control.h"

namespace rr {
namespace {

// Pixels that differ clearly between two pictures of one size.
int changed_pixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int count = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
    count += std::abs(int(a[i]) - b[i]) + std::abs(int(a[i + 1]) - b[i + 1]) + std::abs(int(a[i + 2]) - b[i + 2]) > 60;
  return count;
}

TEST(BusViewsWindow, CabShowsDashboardAndTurningWheelAndSideViewStaysClear) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  for (int bus_index = 0; bus_index < 10; ++bus_index) {
    SCOPED_TRACE("bus " + std::to_string(bus_index));
    testing::LevelSceneWorld level(1, 1, false, bus_index);
    ASSERT_TRUE(level.loaded) << level.first_error();
    Engine& engine = level.engine;
    SceneObject* bus = engine.find_with_tag("Player");
    ASSERT_NE(bus, nullptr);
    BikeControl& control = *bus->get_component<BikeControl>();
    BikeCamera& camera = *level.object("MainCamera").get_component<BikeCamera>();
    traffic_testing::WindowShots shots(engine, testing::LevelSceneWorld::kFrame);
    ASSERT_TRUE(shots.ready());
    Presentation& presentation = *Presentation::of(engine);
    level.run(0.5);

    // The cab view, wheel straight, then with the dashboard hidden, then steered full left.
    camera.CameraSwitch();
    ASSERT_EQ(camera.Switch, 1);
    level.run(0.5);
    const std::string cab_shot = "cab_view_bus" + std::to_string(bus_index) + ".png";
    shots.shoot(cab_shot);
    const std::vector<std::uint8_t> straight = presentation.last_frame();
    const int picture = int(straight.size() / 4);
    SceneObject* dashboard = control.bikeSetting.MainBody->find_child("Dashboard");
    ASSERT_NE(dashboard, nullptr);
    dashboard->set_active(false);
    shots.shoot("cab_view_check.png");
    EXPECT_GT(changed_pixels(straight, presentation.last_frame()), picture / 20) << "the dashboard fills part of the view";
    dashboard->set_active(true);
    engine.input().set_axis("Horizontal", -1.0f);
    level.run(0.5);
    shots.shoot("cab_view_check.png");
    engine.input().set_axis("Horizontal", 0.0f);
    EXPECT_GT(changed_pixels(straight, presentation.last_frame()), picture / 200) << "the steering wheel turns in view";

    // The side view: every corner of the bus (mirrors and roof included) well beyond the near plane.
    camera.CameraSwitch();
    ASSERT_EQ(camera.Switch, 2);
    level.run(0.5);
    shots.shoot("side_view_bus" + std::to_string(bus_index) + ".png");
    const Transform& eye = level.object("MainCamera").transform();
    const Camera& lens = *level.object("MainCamera").get_component<Camera>();
    const float half_length = control.bikeSetting.MainBody->get_component_in_children<MeshRenderer>()->mesh->data.bounds().extents().z;
    for (const float x : {-1.6f, 1.6f})
      for (const float y : {0.0f, 4.2f})
        for (const float z : {-half_length - 0.2f, half_length + 0.2f}) {
          const Vec3 corner = bus->transform().transform_point({x, y, z});
          EXPECT_GT(glm::dot(corner - eye.position(), eye.forward()), lens.nearClipPlane + 1.0f)
              << "corner " << x << ", " << y << ", " << z << " is in front of the camera";
        }
  }
}

}  // namespace
}  // namespace rr
