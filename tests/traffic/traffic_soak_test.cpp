// Soak: a 4 x 4 grid city with lights on every crossing and full traffic, the bus parked off the
// lanes, 10 simulated minutes, checked once a second: every car over a street surface, no car
// standing a minute, no car through a barrier that stood while it was more than 6 m away, queues
// at red, no two car bodies overlapping, the population within 95 % of the spawned count with every
// removal logged. Two runs with the same seed end identical.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/core/log.h"
#include "traffic/lane_grid.h"
#include "traffic_fixture.h"

namespace rr {
namespace {

using namespace traffic_testing;

constexpr int kSoakSeconds = 600;

struct Rect2 {  // a car body seen from above
  Vec2 centre, axis_x, axis_z;
  Vec2 half;
};

Rect2 footprint(const TrafficCar& car) {
  const BoxCollider& hull = *car.object().get_component<BoxCollider>();
  const Transform& t = car.transform();
  const Vec3 c = t.transform_point(hull.center);
  const Vec3 x = t.right(), z = t.forward();
  return {{c.x, c.z},
          glm::normalize(Vec2(x.x, x.z)),
          glm::normalize(Vec2(z.x, z.z)),
          {hull.size.x * 0.5f - 0.05f, hull.size.z * 0.5f - 0.05f}};
}

bool overlap(const Rect2& a, const Rect2& b) {
  const Vec2 axes[4] = {a.axis_x, a.axis_z, b.axis_x, b.axis_z};
  const Vec2 d = b.centre - a.centre;
  for (const Vec2& axis : axes) {
    const float ra = a.half.x * std::fabs(glm::dot(a.axis_x, axis)) + a.half.y * std::fabs(glm::dot(a.axis_z, axis));
    const float rb = b.half.x * std::fabs(glm::dot(b.axis_x, axis)) + b.half.y * std::fabs(glm::dot(b.axis_z, axis));
    if (std::fabs(glm::dot(d, axis)) > ra + rb) return false;
  }
  return true;
}

struct SoakResult {
  int spawned = 0;
  int final_count = 0;
  int removals_logged = 0;
  int off_street = 0;
  int through_barrier = 0;
  int overlaps = 0;
  int queue_checks = 0;  // checks that saw two cars standing one behind the other before a barrier
  float longest_stand = 0.0f;
  std::vector<Vec3> final_positions;
  std::vector<std::string> problems;
};

SoakResult soak(uint64_t seed) {
  SoakResult result;
  LogCapture log;
  LogMute mute;
  Scene scene;
  scene.engine.random().seed(seed);
  LaneGridOptions options;
  options.columns = 4;
  options.rows = 4;
  options.spacing = 130.0f;
  LaneGrid grid = BuildLaneGrid(scene.engine, options);
  // The bus, parked on the grass inside a block.
  GameObject& bus = scene.engine.create_object("Bus");
  bus.tag = "Player";
  bus.transform().set_position({65, 1.2f - 0.3f, 65});
  bus.add_component<RigidBody>().mass = 12000;
  bus.add_component<BoxCollider>().size = {2.5f, 2.4f, 11};
  scene.frames(1);
  result.spawned = int(scene.engine.find("CarContainer")->get_components_in_children<TrafficCar>().size());

  struct Held {  // a car more than 6 m before a standing barrier at the last check
    SlotId car;
    size_t barrier;
  };
  std::vector<Held> held;
  std::map<uint32_t, float> standing;  // car slot index -> seconds standing
  for (int second = 1; second <= kSoakSeconds; ++second) {
    scene.seconds(1.0f);
    std::vector<TrafficCar*> cars = scene.engine.find("CarContainer")->get_components_in_children<TrafficCar>();
    // Barriers that still stand: no car held by one may now be past it.
    for (const Held& h : held) {
      GameObject* bar = grid.barriers[h.barrier];
      Component* car = scene.engine.component_at(h.car);
      if (!car || !bar->active_in_hierarchy()) continue;
      const Vec3 front = static_cast<TrafficCar*>(car)->mRayC->transform().position();
      const float before = glm::dot(bar->transform().position() - front, bar->transform().forward());
      if (before < -0.5f) {
        ++result.through_barrier;
        result.problems.push_back("second " + std::to_string(second) + ": " + car->object().name +
                                  " through a barrier");
      }
    }
    held.clear();
    for (TrafficCar* car : cars) {
      const Vec3 p = car->transform().position();
      RaycastHit hit;
      const bool any = Physics::raycast(p + Vec3(0, 0.15f, 0), {0, -1, 0}, hit, 1.0f, physics::kAllLayers,
                                        QueryTriggerInteraction::Ignore);
      const bool street = any && hit.object && hit.object->tag == "street";
      if (!street) {
        ++result.off_street;
        result.problems.push_back("second " + std::to_string(second) + ": " + car->object().name +
                                  " off the street at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
                                  std::to_string(p.z) + "), ray met " +
                                  (any && hit.object ? hit.object->path() : std::string("nothing")));
      }
      float& stood = standing[car->slot_id().index];
      stood = speed_kmh(*car) < 1.0f ? stood + 1.0f : 0.0f;
      result.longest_stand = std::max(result.longest_stand, stood);
      if (stood == 60.0f)
        result.problems.push_back("second " + std::to_string(second) + ": " + car->object().name +
                                  " stands a minute at (" + std::to_string(p.x) + ", " + std::to_string(p.z) +
                                  "), brake " + std::to_string(car->brake) + ", lane " + car->atualWay->name +
                                  " node " + std::to_string(car->currentNode) + ", timeStoped " +
                                  std::to_string(car->timeStoped));
      const Vec3 front = car->mRayC->transform().position();
      for (size_t b = 0; b < grid.barriers.size(); ++b) {
        GameObject* bar = grid.barriers[b];
        if (!bar->active_in_hierarchy()) continue;
        const Vec3 d = bar->transform().forward();
        const Vec3 across = bar->transform().right();
        const Vec3 to_bar = bar->transform().position() - front;
        if (std::fabs(glm::dot(to_bar, across)) > 1.75f) continue;
        const float before = glm::dot(to_bar, d);
        if (before > 6.0f && before < 60.0f && glm::dot(car->transform().forward(), d) > 0.7f)
          held.push_back({car->slot_id(), b});
      }
    }
    // Queues: two standing cars in one approach, one behind the other, before a standing barrier.
    bool queue = false;
    for (size_t b = 0; b < grid.barriers.size() && !queue; ++b) {
      GameObject* bar = grid.barriers[b];
      if (!bar->active_in_hierarchy()) continue;
      int waiting = 0;
      for (TrafficCar* car : cars) {
        const Vec3 to_bar = bar->transform().position() - car->transform().position();
        const float before = glm::dot(to_bar, bar->transform().forward());
        if (std::fabs(glm::dot(to_bar, bar->transform().right())) < 1.75f && before > 0 && before < 30 &&
            speed_kmh(*car) < 1.0f)
          ++waiting;
      }
      queue = waiting >= 2;
    }
    result.queue_checks += queue;
    for (size_t i = 0; i < cars.size(); ++i) {
      const Rect2 a = footprint(*cars[i]);
      for (size_t j = i + 1; j < cars.size(); ++j) {
        if (glm::length(a.centre - Vec2(cars[j]->transform().position().x, cars[j]->transform().position().z)) > 12.0f)
          continue;
        if (overlap(a, footprint(*cars[j]))) {
          ++result.overlaps;
          result.problems.push_back("second " + std::to_string(second) + ": " + cars[i]->object().name + " overlaps " +
                                    cars[j]->object().name);
        }
      }
    }
  }
  std::vector<TrafficCar*> cars = scene.engine.find("CarContainer")->get_components_in_children<TrafficCar>();
  result.final_count = int(cars.size());
  result.removals_logged = log.count("removed at");
  for (TrafficCar* car : cars) result.final_positions.push_back(car->transform().position());
  return result;
}

// RINGROAD_SOAK_SEED picks another seed, for exploring beyond the one the suite runs.
uint64_t soak_seed() {
  const char* text = std::getenv("RINGROAD_SOAK_SEED");
  return text ? std::strtoull(text, nullptr, 10) : 2024;
}

TEST(TrafficSoak, TenMinutesOfGridTraffic) {
  const SoakResult first = soak(soak_seed());
  for (size_t i = 0; i < first.problems.size() && i < 20; ++i) ADD_FAILURE() << first.problems[i];
  EXPECT_EQ(first.spawned, 64) << "one car per lane";
  EXPECT_EQ(first.off_street, 0);
  EXPECT_EQ(first.through_barrier, 0);
  EXPECT_EQ(first.overlaps, 0);
  EXPECT_LT(first.longest_stand, 60.0f);
  EXPECT_GT(first.queue_checks, 10) << "queues form at red";
  EXPECT_LE(first.final_count, first.spawned);
  EXPECT_GE(first.final_count, int(std::ceil(first.spawned * 0.95)));
  EXPECT_EQ(first.removals_logged, first.spawned - first.final_count) << "every removal is logged";

  const SoakResult second = soak(soak_seed());
  ASSERT_EQ(second.final_positions.size(), first.final_positions.size());
  for (size_t i = 0; i < first.final_positions.size(); ++i)
    EXPECT_EQ(second.final_positions[i], first.final_positions[i]) << "car " << i;
}

}  // namespace
}  // namespace rr
