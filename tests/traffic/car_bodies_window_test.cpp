// The traffic car bodies in a real window: every built-in model side on against the sky, each
// picture written to the build folder (traffic_body_<model>.png, and traffic_bodies.png down the
// row) for people to look at; no two models may show the same outline above the horizon.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/present/render/presentation.h"
#include "platform/present/render/render_components.h"
#include "traffic_fixture.h"
#include "window_shots.h"

namespace rr {
namespace {

using namespace traffic_testing;

constexpr float kSpacing = 30.0f;  // m between the cars: one fills the side view alone
constexpr float kViewDistance = 6.5f;

// Which pixels above the horizon differ from the empty sky, cropped to their bounding box, so two
// equal outlines compare equal wherever they stand in the picture.
struct Outline {
  int width = 0, height = 0;
  std::vector<bool> mask;
  bool at(int x, int y) const { return x < width && y >= 0 && y < height && mask[size_t(y * width + x)]; }
};

Outline outline_of(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& sky, glm::ivec2 size) {
  const int horizon = size.y / 2 - 3;
  int x0 = size.x, x1 = -1, y0 = size.y, y1 = -1;
  auto differs = [&](int x, int y) {
    const size_t i = (size_t(y) * size.x + x) * 4;
    return std::abs(int(frame[i]) - sky[i]) + std::abs(int(frame[i + 1]) - sky[i + 1]) + std::abs(int(frame[i + 2]) - sky[i + 2]) > 40;
  };
  // The picture's rows run from the top: the sky is above the middle row.
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < size.x; ++x)
      if (differs(x, y)) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  Outline out;
  if (x1 < 0) return out;
  out.width = x1 - x0 + 1, out.height = y1 - y0 + 1;
  out.mask.resize(size_t(out.width * out.height));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) out.mask[size_t((y - y0) * out.width + (x - x0))] = differs(x, y);
  return out;
}

// Pixels in one outline and not the other, with both aligned at their bottom-left corners (the
// horizon cuts every car at the same row).
int difference(const Outline& a, const Outline& b) {
  int count = 0;
  const int w = std::max(a.width, b.width), h = std::max(a.height, b.height);
  auto from_bottom = [](const Outline& o, int x, int up) { return up < o.height && o.at(x, o.height - 1 - up); };
  for (int up = 0; up < h; ++up)
    for (int x = 0; x < w; ++x) count += from_bottom(a, x, up) != from_bottom(b, x, up);
  return count;
}

TEST(TrafficBodiesWindow, EveryModelShowsItsOwnOutline) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  LogMute quiet;
  Scene scene;
  Engine& engine = scene.engine;
  make_ground(engine, 600.0f);
  SceneObject& eye = add_sun_and_camera(engine);

  const std::vector<TrafficCarBlueprint>& models = traffic_car_blueprints();
  std::vector<TrafficCar*> cars;
  for (size_t i = 0; i < models.size(); ++i)
    cars.push_back(&make_car(engine, {kSpacing * float(i), 0.05f, kViewDistance}, 90.0f, nullptr, models[i].name));
  scene.seconds(1.0f);  // settled on their wheels

  WindowShots shots(engine, kFrame);
  ASSERT_TRUE(shots.ready());
  Presentation& presentation = *Presentation::of(engine);
  auto side_on = [&](float x) {
    eye.transform().set_position({x, 1.0f, 0.0f});
    eye.transform().look_at({x, 1.0f, kViewDistance});
  };
  side_on(-kSpacing * 3.0f);
  shots.shoot("traffic_body_sky.png");
  const std::vector<std::uint8_t> sky = presentation.last_frame();
  const glm::ivec2 size = presentation.last_frame_size();

  std::vector<Outline> outlines;
  for (size_t i = 0; i < models.size(); ++i) {
    SCOPED_TRACE(models[i].name);
    const Vec3 centre = cars[i]->transform().position() + cars[i]->transform().forward() * -0.5f;
    side_on(centre.x);
    shots.shoot("traffic_body_" + models[i].name + ".png");
    outlines.push_back(outline_of(presentation.last_frame(), sky, size));
    EXPECT_GT(outlines.back().width, size.x / 8) << "the car shows side on";
  }
  for (size_t i = 0; i < outlines.size(); ++i)
    for (size_t j = i + 1; j < outlines.size(); ++j)
      EXPECT_GT(difference(outlines[i], outlines[j]), 150) << models[i].name << " and " << models[j].name << " look alike";

  // The whole row, for people to look at.
  eye.transform().set_position({-9.0f, 3.0f, 2.0f});
  eye.transform().look_at({kSpacing * 2.0f, 0.5f, kViewDistance});
  shots.shoot("traffic_bodies.png");
}

}  // namespace
}  // namespace rr
