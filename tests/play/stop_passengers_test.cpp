// The passengers of the real level scene as a player meets them: they wait at the first pick-up's
// shelter, board the bus when it picks up there and come out at the drop, at any frame rate,
// without the figures touching what the simulation does; in a real window they are drawn at the
// stop before the pick-up and gone from it after, and the island shows its landmarks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "play/autopilot.h"
#include "play/car_collision.h"
#include "play/level_world.h"
#include "play/stop_passengers.h"
#include "traffic/window_shots.h"
#include "vehicle/bike_camera.h"

namespace rr {
namespace {

using State = StopPassengers::State;
using testing::LevelSceneWorld;

StopPassengers& passengers_at(LevelSceneWorld& level, const std::string& shelter) {
  SceneObject& people = level.object("Levels/Level1/" + shelter + "/Passengers");
  StopPassengers* component = people.get_component<StopPassengers>();
  if (!component) throw SceneError(shelter + " has no StopPassengers");
  return *component;
}

int count_in(const StopPassengers& people, State state) {
  int n = 0;
  for (size_t i = 0; i < people.figure_count(); ++i) n += people.state_of(i) == state;
  return n;
}

int drawn_figures(LevelSceneWorld& level, const std::string& shelter) {
  int n = 0;
  for (SceneObject* figure : level.object("Levels/Level1/" + shelter + "/Passengers").children())
    n += figure->active_in_hierarchy();
  return n;
}

// Runs frames of `dt` until `done` or `limit` seconds have passed; the seconds it took.
template <class Done>
double run_until(LevelSceneWorld& level, float dt, double limit, Done done) {
  double t = 0;
  while (t < limit && !done()) {
    level.engine.run_frame(dt);
    t += dt;
  }
  return t;
}

class PassengersAtFrameRate : public ::testing::TestWithParam<int> {};

TEST_P(PassengersAtFrameRate, WaitBoardAtThePickUpAndAlightAtTheDrop) {
  const float dt = 1.0f / static_cast<float>(GetParam());
  LevelSceneWorld level(1);
  ASSERT_TRUE(level.loaded) << level.first_error();
  StopPassengers& waiting = passengers_at(level, "PickShelter0");
  StopPassengers& arriving = passengers_at(level, "DropShelter0");
  const int count = static_cast<int>(waiting.figure_count());
  ASSERT_GE(count, 2);
  ASSERT_EQ(arriving.figure_count(), waiting.figure_count()) << "as many alight as boarded";
  const SceneObject& first_figure = *level.object("Levels/Level1/PickShelter0/Passengers").child(0);
  const Vec3 standing_at = first_figure.transform().position();

  level.object("Autopilot").get_component<Autopilot>()->set_enabled(true);
  CarCollision* rules = CarCollision::Instance.get();
  ASSERT_NE(rules, nullptr);
  // On the way to the stop they wait there, idling on the spot, and nobody is at the drop yet.
  run_until(level, dt, 5.0, [] { return false; });
  EXPECT_EQ(count_in(waiting, State::waiting), count);
  EXPECT_EQ(drawn_figures(level, "PickShelter0"), count);
  EXPECT_LT(glm::distance(first_figure.transform().position(), standing_at), 0.05f) << "idles where it stands";
  EXPECT_EQ(drawn_figures(level, "DropShelter0"), 0);

  ASSERT_LT(run_until(level, dt, 200.0, [&] { return !rules->arrowSwitch; }), 200.0) << "the autopilot picks up";
  run_until(level, dt, 0.5, [] { return false; });
  EXPECT_GE(count_in(waiting, State::boarding), 1) << "they set off for the door";
  run_until(level, dt, 15.0, [&] { return count_in(waiting, State::aboard) == count; });
  EXPECT_EQ(count_in(waiting, State::aboard), count) << "all in the bus within 15 s";
  EXPECT_EQ(drawn_figures(level, "PickShelter0"), 0) << "gone from the stop";

  int out_before_the_drop = 0;
  ASSERT_LT(run_until(level, dt, 200.0,
                      [&] {
                        if (rules->CheckPointCheckLeft == 1) return true;
                        out_before_the_drop += drawn_figures(level, "DropShelter0");
                        return false;
                      }),
            200.0)
      << "and delivers";
  EXPECT_EQ(out_before_the_drop, 0) << "they ride in the bus until the drop";
  run_until(level, dt, 20.0, [&] { return count_in(arriving, State::standing) == count; });
  EXPECT_EQ(count_in(arriving, State::standing), count) << "all out at the shelter within 20 s";
  EXPECT_EQ(drawn_figures(level, "DropShelter0"), count);
  // They stand on the shelter's pad, not in the street.
  const SceneObject& shelter = level.object("Levels/Level1/DropShelter0");
  for (SceneObject* figure : level.object("Levels/Level1/DropShelter0/Passengers").children()) {
    const Vec3 local = shelter.transform().inverse_transform_point(figure->transform().position());
    EXPECT_LT(std::fabs(local.x), 1.5f) << figure->name;
    EXPECT_NEAR(local.y, 0.25f, 0.05f) << figure->name;
  }
}

INSTANTIATE_TEST_SUITE_P(FrameRates, PassengersAtFrameRate, ::testing::Values(20, 60, 144));

// Pixels that differ between two pictures of the same view.
int changed_pixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int n = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
    n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 30;
  return n;
}

// What switching `part` off takes from the picture: the pixels it was drawn on.
// Time stands still meanwhile, so that nothing else (traffic, smoke, fountains) moves between them.
int pixels_of(Engine& engine, traffic_testing::WindowShots& shots, SceneObject& part, const std::string& name) {
  engine.clock().set_time_scale_for_tests(0);
  shots.shoot(name);
  const std::vector<std::uint8_t> with = shots.last_frame();
  part.set_active(false);
  shots.shoot("without_" + name);
  part.set_active(true);
  engine.clock().resume();
  return changed_pixels(with, shots.last_frame());
}

void look_at_from(LevelSceneWorld& level, const Vec3& from, const Vec3& target) {
  SceneObject& eye = level.object("MainCamera");
  eye.get_component<BikeCamera>()->set_enabled(false);
  eye.transform().set_position(from);
  eye.transform().look_at(target);
}

TEST(PassengersWindow, DrawnAtTheStopBeforeThePickUpGoneAfterAndAtTheDrop) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  LevelSceneWorld level(1);
  ASSERT_TRUE(level.loaded) << level.first_error();
  traffic_testing::WindowShots shots(level.engine, 1.0f / 30.0f);
  ASSERT_TRUE(shots.ready());
  if (SceneObject* canvas = level.engine.find("Canvas")) canvas->set_active(false);
  SceneObject& shelter = level.object("Levels/Level1/PickShelter0");
  SceneObject& people = level.object("Levels/Level1/PickShelter0/Passengers");
  // From the far side of the street, at a standing person's eye height, looking at the shelter.
  const Vec3 from = shelter.transform().transform_point({-9.0f, 1.7f, -6.0f});
  const Vec3 target = shelter.transform().transform_point({-0.6f, 1.1f, 0.0f});
  look_at_from(level, from, target);
  EXPECT_GT(pixels_of(level.engine, shots, people, "passengers_waiting.png"), 1500) << "the waiting passengers are drawn";

  level.object("Autopilot").get_component<Autopilot>()->set_enabled(true);
  CarCollision* rules = CarCollision::Instance.get();
  ASSERT_NE(rules, nullptr);
  ASSERT_LT(run_until(level, 1.0f / 30.0f, 200.0, [&] { return !rules->arrowSwitch; }), 200.0);
  run_until(level, 1.0f / 30.0f, 15.0, [] { return false; });
  look_at_from(level, from, target);
  EXPECT_LT(pixels_of(level.engine, shots, people, "passengers_boarded.png"), 50) << "nobody is left at the stop";

  // At the drop they come out of the bus and stand at the shelter.
  ASSERT_LT(run_until(level, 1.0f / 30.0f, 200.0, [&] { return rules->CheckPointCheckLeft == 1; }), 200.0);
  run_until(level, 1.0f / 30.0f, 12.0, [] { return false; });
  SceneObject& drop = level.object("Levels/Level1/DropShelter0");
  // From the kerb further along: the bus may still stand between the shelter and the street.
  look_at_from(level, drop.transform().transform_point({-2.4f, 1.8f, 8.0f}),
               drop.transform().transform_point({-0.8f, 1.0f, 0.0f}));
  EXPECT_GT(pixels_of(level.engine, shots, level.object("Levels/Level1/DropShelter0/Passengers"), "passengers_alighted.png"),
            800)
      << "those who came are drawn at the drop";
}

TEST(IslandWindow, ShowsItsLandmarks) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  LevelSceneWorld level(30);
  ASSERT_TRUE(level.loaded) << level.first_error();
  traffic_testing::WindowShots shots(level.engine, 1.0f / 60.0f);
  ASSERT_TRUE(shots.ready());
  if (SceneObject* canvas = level.engine.find("Canvas")) canvas->set_active(false);
  // Each seen from the island's side, where the road runs.
  const std::pair<const char*, Vec3> views[] = {{"Lighthouse", {0, 4, 30}}, {"BeachBar", {0, 2.5f, 16}},
                                                {"RocksPoint", {0, 3, -16}}};
  for (const auto& [name, offset] : views) {
    SCOPED_TRACE(name);
    SceneObject& mark = level.object(std::string("IslandRamps/Landmarks/") + name);
    const Vec3 at = mark.transform().position();
    look_at_from(level, at + mark.transform().rotation() * offset, at + Vec3(0, 3, 0));
    EXPECT_GT(pixels_of(level.engine, shots, mark, std::string("island_") + name + ".png"), 20000) << "drawn, and large in view";
  }
}

}  // namespace
}  // namespace rr
