// Lanes: node orientation, the successor search (distance and turn windows under both marking
// sets), reversing a lane and the entry-node cache.

#include <gtest/gtest.h>

#include <cmath>

#include "traffic_fixture.h"

namespace rr {
namespace {

using namespace traffic_testing;

// A point at `distance` from the origin at `heading` degrees clockwise from +z.
Vec3 at_heading(float distance, float heading) {
  // Sine goes to x and cosine to z, so heading 0 is +z, 90 is +x, and 340 lands slightly to the
  // left with a negative x.
  const double r = double(heading) * 3.14159265358979323846 / 180.0;
  return {float(distance * std::sin(r)), 0.0f, float(distance * std::cos(r))};
}

// One row places a single candidate lane and says whether the search must accept it; `why` becomes
// the trace text when that row fails.
struct SuccessorCase {
  float distance;
  float heading;
  bool reversed_set;
  bool successor;
  const char* why;
};

// Rows straddle each limit from both sides. Together they pin a window running clockwise from 340
// through 0 to 80 for the normal set, and its mirror image, 280 through 0 to 20, for the reversed
// set; the limits themselves are outside.
const SuccessorCase kSuccessorCases[] = {
    {8.0f, 0.0f, false, false, "exactly 8 m: the lower bound is exclusive"},
    {8.01f, 0.0f, false, true, "just past 8 m straight ahead"},
    {35.0f, 0.0f, false, false, "exactly 35 m: the upper bound is exclusive"},
    {34.99f, 0.0f, false, true, "just inside 35 m"},
    {20.0f, 80.0f, false, false, "normal set: 80 degrees right is outside"},
    {20.0f, 79.9f, false, true, "normal set: 79.9 degrees right is inside"},
    {20.0f, 340.0f, false, false, "normal set: 20 degrees left is outside"},
    {20.0f, 340.1f, false, true, "normal set: just under 20 degrees left is inside"},
    {20.0f, 300.0f, false, false, "normal set: a left turn is not taken"},
    {20.0f, 180.0f, false, false, "normal set: behind is never a successor"},
    {20.0f, 20.0f, true, false, "reversed set: 20 degrees right is outside"},
    {20.0f, 19.9f, true, true, "reversed set: 19.9 degrees right is inside"},
    {20.0f, 280.0f, true, false, "reversed set: 80 degrees left is outside"},
    {20.0f, 280.1f, true, true, "reversed set: just under 80 degrees left is inside"},
    {20.0f, 60.0f, true, false, "reversed set: a right turn is not taken"},
};

TEST(Lanes, SuccessorsByDistanceAndTurnWindow) {
  for (const SuccessorCase& c : kSuccessorCases) {
    SCOPED_TRACE(c.why);
    // Each row gets its own scene, so marks and lanes from one row cannot become candidates or
    // change the marking set in the next.
    Scene scene;
    SceneObject* lane = nullptr;
    SceneObject* candidate = nullptr;
    {
      Staged staged(scene.engine);
      // Only the reversed set present: lanes initialise with inLeft true.
      if (c.reversed_set) {
        SceneObject& mark = scene.engine.create_object("Road-Mark-Rev");
        scene.engine.create_object("RoadMarkRev", &mark);
      }
      // The lane ends at the origin heading +z, so the row's distance and heading are measured
      // directly from its last node.
      lane = &make_lane(scene.engine, "Lane", {{0, 0, -30}, {0, 0, 0}});
      const Vec3 entry = at_heading(c.distance, c.heading);
      // The candidate runs on along the same ray, which puts its second node at least 8 + 30 = 38
      // m out. That is past the 35 m limit, so only its entry node can decide the row.
      const Vec3 onward = entry + glm::normalize(entry) * 30.0f;
      candidate = &make_lane(scene.engine, "Candidate", {entry, onward});
    }
    const KivoWaypointsContainer& search = lane_of(*lane);
    EXPECT_EQ(search.inLeft, c.reversed_set);
    // The size is tested first, so element 0 is read only when it exists.
    const bool found = search.nextWay.size() == 1 && search.nextWay[0].get() == candidate;
    EXPECT_EQ(found, c.successor) << "successors: " << search.nextWay.size();
  }
}

TEST(Lanes, NodesFaceTheNextNodeAndTheLastFollowsTheLastSegment) {
  Scene scene;
  SceneObject* lane = nullptr;
  {
    Staged staged(scene.engine);
    // The path bends from +x to +z at node 1, so the checks can tell whether a node faces the
    // segment leaving it or the one arriving.
    lane = &make_lane(scene.engine, "Lane", {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}});
  }
  const auto& nodes = lane_of(*lane).waypoints;
  ASSERT_EQ(nodes.size(), 3u);
  auto forward = [&](int i) { return nodes[size_t(i)]->transform().forward(); };
  EXPECT_NEAR(forward(0).x, 1.0f, 1e-5f);  // toward node 1
  EXPECT_NEAR(forward(1).z, 1.0f, 1e-5f);  // toward node 2
  EXPECT_NEAR(forward(2).z, 1.0f, 1e-5f);  // along node 1 -> node 2
}

TEST(Lanes, GetAnguloGrowsClockwiseFromForward) {
  Scene scene;
  SceneObject& origin = scene.engine.create_object("Origin");
  // The turned origin shows that the angle is relative to its forward and not to the world: the
  // target at -z is 180 degrees from +z, but only 90 clockwise from +x.
  origin.transform().set_rotation(math::euler(0, 90, 0));  // facing +x
  SceneObject& target = scene.engine.create_object("Target");
  const std::pair<Vec3, float> cases[] = {
      {{10, 0, 0}, 0.0f}, {{0, 0, -10}, 90.0f}, {{-10, 0, 0}, 180.0f}, {{0, 0, 10}, 270.0f}};
  for (const auto& [position, heading] : cases) {
    target.transform().set_position(position);
    EXPECT_NEAR(KivoWaypointsContainer::GetAngulo(origin.transform(), target.transform()), heading, 1e-3f);
  }
}

TEST(Lanes, InvertNodesDirectionSwapsPositionsNotOrientations) {
  Scene scene;
  SceneObject* lane = nullptr;
  {
    Staged staged(scene.engine);
    // The sidestep between nodes 2 and 3 gives node 2 a different orientation from its neighbours,
    // and the odd count leaves that node in place when the order is reversed.
    lane = &make_lane(scene.engine, "Lane", {{0, 0, 0}, {0, 0, 10}, {0, 0, 20}, {5, 0, 30}, {5, 0, 40}});
  }
  const auto& nodes = lane_of(*lane).waypoints;
  // Rotations are copied out before the call, because `nodes` refers to the lane's own list and
  // shows its state afterwards.
  std::vector<Quat> rotations;
  for (const auto& node : nodes) rotations.push_back(node->transform().rotation());
  lane_of(*lane).InvertNodesDirection();
  const Vec3 expected[] = {{5, 0, 40}, {5, 0, 30}, {0, 0, 20}, {0, 0, 10}, {0, 0, 0}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(nodes[i]->transform().position(), expected[i]) << "node " << i;
    EXPECT_EQ(nodes[i]->transform().rotation(), rotations[i]) << "node " << i;
  }
}

TEST(Lanes, EntryNodeCacheIsBuiltOnceAndShared) {
  Scene scene;
  SceneObject* first = nullptr;
  {
    Staged staged(scene.engine);
    first = &make_lane(scene.engine, "A", {{0, 0, 0}, {0, 0, 30}});
    // B's entry is 15 m straight ahead of A's end at z = 30, inside the distance and turn windows,
    // so A gains exactly one successor.
    make_lane(scene.engine, "B", {{0, 0, 45}, {0, 0, 75}});
  }
  SceneObject* index = scene.engine.find("traffic-idx");
  ASSERT_NE(index, nullptr);
  Tf01& cache = *index->get_component<Tf01>();
  EXPECT_TRUE(cache.tested);
  EXPECT_EQ(cache.tf01.size(), 2u);
  EXPECT_EQ(lane_of(*first).nextWay.size(), 1u);
  // A lane made later receives the frozen array: its own entry node is not in it.
  SceneObject& late = make_lane(scene.engine, "Late", {{0, 0, 90}, {0, 0, 120}});
  // Late's entry at z = 90 would make a third element if the array were rebuilt; both the lane's
  // array and the cache must still hold two.
  EXPECT_EQ(lane_of(late).tf01.size(), 2u);
  EXPECT_EQ(cache.getTF01().size(), 2u);
}

TEST(Lanes, NoEntryNodesLeavesTheAuthoredSuccessors) {
  Scene scene;
  SceneObject& other = scene.engine.create_object("Other");
  SceneObject& lane = scene.engine.create_object("Lane");
  // The nodes are created before the component is added, and the test relies on the component
  // having collected them, since it calls `waypoints.back()` below.
  for (int i = 0; i < 2; ++i) scene.engine.create_object("n", &lane).transform().set_position({0, 0, 10.0f * i});
  KivoWaypointsContainer& search = lane.add_component<KivoWaypointsContainer>();
  // Fields are loaded before on_create in a real scene; here the search reruns by hand.
  search.nextWay = {other.ref()};
  // A search that finds nothing must not clear the list first. `Other` has no waypoints component,
  // so it can remain a successor only by being left untouched.
  search.NextWays(*search.waypoints.back());
  ASSERT_EQ(search.nextWay.size(), 1u);
  EXPECT_EQ(search.nextWay[0].get(), &other);
}

}  // namespace
}  // namespace rr
