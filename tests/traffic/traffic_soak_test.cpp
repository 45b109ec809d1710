// Soak: full traffic with lights on every crossing and the bus parked off the lanes, 10 simulated
// minutes, checked once a second: every car over a street surface, no car standing a minute, no car
// through a barrier that stood while it was more than 6 m away, queues at red, no two car bodies
// overlapping, the population within 95 % of the spawned count with every removal logged. Two runs
// with the same seed end identical. Once on a 4 x 4 grid city built in code, once on the game's
// generated level scene.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include <functional>

#include "platform/core/log.h"
#include "play/level_world.h"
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

// The checks, once a second for kSoakSeconds, on whatever world `engine` holds; `one_second`
// advances it one simulated second.
SoakResult check_traffic(Engine& engine, const std::vector<SceneObject*>& barriers, LogCapture& log,
                         const std::function<void()>& one_second) {
  SoakResult result;
  result.spawned = int(engine.find("CarContainer")->get_components_in_children<TrafficCar>().size());
  struct Held {  // a car more than 6 m before a standing barrier at the last check
    SlotId car;
    size_t barrier;
  };
  std::vector<Held> held;
  std::map<uint32_t, float> standing;  // car slot index -> seconds standing
  for (int second = 1; second <= kSoakSeconds; ++second) {
    one_second();
    std::vector<TrafficCar*> cars = engine.find("CarContainer")->get_components_in_children<TrafficCar>();
    // Barriers that still stand: no car held by one may now be past it.
    for (const Held& h : held) {
      SceneObject* bar = barriers[h.barrier];
      Component* car = engine.component_at(h.car);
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
      if (stood == 60.0f) {
        // What its probe meets names the cause: a barrier, the car ahead, or something else.
        const Transform& probe = car->mRayC->transform();
        RaycastHit ahead;
        const bool blocked = Physics::raycast(probe.position(), probe.forward(), ahead, TrafficCar::kProbeLength,
                                              physics::kAllLayers, QueryTriggerInteraction::Ignore);
        result.problems.push_back("second " + std::to_string(second) + ": " + car->object().name +
                                  " stands a minute at (" + std::to_string(p.x) + ", " + std::to_string(p.z) +
                                  "), brake " + std::to_string(car->brake) + ", lane " + car->atualWay->name +
                                  " node " + std::to_string(car->currentNode) + ", timeStoped " +
                                  std::to_string(car->timeStoped) + ", target (" +
                                  std::to_string(car->nodes[size_t(car->currentNode)]->transform().position().x) + ", " +
                                  std::to_string(car->nodes[size_t(car->currentNode)]->transform().position().z) +
                                  "), heading " + std::to_string(car->transform().euler_angles().y) + ", probe meets " +
                                  (blocked && ahead.object ? ahead.object->path() : std::string("nothing")));
      }
      const Vec3 front = car->mRayC->transform().position();
      for (size_t b = 0; b < barriers.size(); ++b) {
        SceneObject* bar = barriers[b];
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
    for (size_t b = 0; b < barriers.size() && !queue; ++b) {
      SceneObject* bar = barriers[b];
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
  std::vector<TrafficCar*> cars = engine.find("CarContainer")->get_components_in_children<TrafficCar>();
  result.final_count = int(cars.size());
  result.removals_logged = log.count("removed at");
  for (TrafficCar* car : cars) result.final_positions.push_back(car->transform().position());
  return result;
}

SoakResult soak(uint64_t seed) {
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
  SceneObject& bus = scene.engine.create_object("Bus");
  bus.tag = "Player";
  bus.transform().set_position({65, 1.2f - 0.3f, 65});
  bus.add_component<RigidBody>().mass = 12000;
  bus.add_component<BoxCollider>().size = {2.5f, 2.4f, 11};
  scene.frames(1);
  return check_traffic(scene.engine, grid.barriers, log, [&] { scene.seconds(1.0f); });
}

// The level scene of transport level 5, its bus parked on the grass outside the city (the streets
// run from 0 to 600 m on both axes). The level's own timer runs out on the way; its slow motion
// and pause are undone each second so that the traffic runs the full ten minutes.
SoakResult soak_level(uint64_t seed) {
  testing::LevelSceneWorld level(5, 1, false, -1, seed);
  if (!level.loaded) {
    SoakResult failed;
    failed.problems.push_back("the level scene did not load");
    return failed;
  }
  Engine& engine = level.engine;
  SceneObject* bus = engine.find_with_tag("Player");
  if (bus) {
    bus->transform().set_position_and_rotation({-60, 1.5f, -60}, Quat(1, 0, 0, 0));
    if (auto* body = bus->get_component<RigidBody>()) body->set_velocity(Vec3(0.0f));
  }
  std::vector<SceneObject*> barriers;
  for (TrafficLights* lights : engine.find_objects_of_type<TrafficLights>(true))
    for (SceneObject* stop : {lights->tState.stop13.get(), lights->tState.stop31.get()})
      if (stop)
        for (BoxCollider* bar : stop->get_components_in_children<BoxCollider>(true)) barriers.push_back(&bar->object());
  return check_traffic(engine, barriers, level.log, [&] {
    engine.clock().resume();
    level.run(1.0);
  });
}

// RINGROAD_SOAK_SEED picks another seed, for exploring beyond the one the suite runs (on the
// level scene 0 is the engine's own start).
uint64_t soak_seed(uint64_t otherwise) {
  const char* text = std::getenv("RINGROAD_SOAK_SEED");
  return text ? std::strtoull(text, nullptr, 10) : otherwise;
}

// One line of figures per run, for the record.
void print_figures(const char* what, const SoakResult& run) {
  std::printf("%s: %d cars spawned, %d at the end, %d removals logged; off the street %d, through a barrier %d, "
              "overlaps %d; a queue at red in %d of %d checks; longest stand %.0f s\n",
              what, run.spawned, run.final_count, run.removals_logged, run.off_street, run.through_barrier,
              run.overlaps, run.queue_checks, kSoakSeconds, double(run.longest_stand));
}

void expect_sound(const SoakResult& run, int spawned_at_least) {
  // RINGROAD_SOAK_VERBOSE lists every problem, not only the first 20.
  const size_t shown = std::getenv("RINGROAD_SOAK_VERBOSE") ? run.problems.size() : 20;
  for (size_t i = 0; i < run.problems.size() && i < shown; ++i) ADD_FAILURE() << run.problems[i];
  EXPECT_GE(run.spawned, spawned_at_least);
  EXPECT_EQ(run.off_street, 0);
  EXPECT_EQ(run.through_barrier, 0);
  EXPECT_EQ(run.overlaps, 0);
  EXPECT_LT(run.longest_stand, 60.0f);
  EXPECT_GT(run.queue_checks, 10) << "queues form at red";
  EXPECT_LE(run.final_count, run.spawned);
  EXPECT_GE(run.final_count, int(std::ceil(run.spawned * 0.95)));
  EXPECT_EQ(run.removals_logged, run.spawned - run.final_count) << "every removal is logged";
}

void expect_same_end(const SoakResult& first, const SoakResult& second) {
  ASSERT_EQ(second.final_positions.size(), first.final_positions.size());
  for (size_t i = 0; i < first.final_positions.size(); ++i)
    EXPECT_EQ(second.final_positions[i], first.final_positions[i]) << "car " << i;
}

TEST(TrafficSoak, TenMinutesOfGridTraffic) {
  const SoakResult first = soak(soak_seed(2024));
  print_figures("grid soak", first);
  expect_sound(first, 64);
  EXPECT_EQ(first.spawned, 64) << "one car per lane";
  expect_same_end(first, soak(soak_seed(2024)));
}

// The generated level city: lanes end inside the crossings, so turns are short chords over them,
// every block corner carries a street surface, and every crossing and T has lights.
TEST(TrafficSoak, TenMinutesOfTrafficOnTheLevelScene) {
  const SoakResult first = soak_level(soak_seed(0));
  print_figures("level soak", first);
  expect_sound(first, 150);
  expect_same_end(first, soak_level(soak_seed(0)));
}

}  // namespace
}  // namespace rr
