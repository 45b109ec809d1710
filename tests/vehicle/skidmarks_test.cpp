// Skid marks: the ring of sections, the mesh built from it, the emitters and how they are attached.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/present/render/render_components.h"
#include "vehicle_fixture.h"

namespace rr {
namespace {

using testing_vehicle::BusWorld;
using testing_vehicle::bus_scene;

// An engine with one skid-mark manager of the given capacity.
struct MarkWorld {
  // Component types are registered before any object is made, and maxMarks is written before the
  // first frame, so start-up already sees the requested capacity. The engine owns the manager;
  // marks only points into it.
  explicit MarkWorld(int capacity = 1024) {
    register_vehicle_components();
    SceneObject& holder = engine.create_object("Skidmarks");
    holder.add_component<DynamicMesh>();
    marks = &holder.add_component<Skidmarks>();
    marks->maxMarks = capacity;
    engine.run_frame(0.02f);  // created, started, emitters attached (none here)
  }
  Engine engine;
  Skidmarks* marks = nullptr;
  // Looks the mesh up on the manager's own object. The result is dereferenced unchecked, which
  // holds because the constructor put a DynamicMesh there.
  DynamicMesh& mesh() { return *marks->get_component<DynamicMesh>(); }
};

const Vec3 kUp{0, 1, 0};

TEST(Skidmarks, AddSkidMarkIntensity) {
  struct Case {
    float intensity;
    int index;  // expected result
    float stored;
    const char* why;
  };
  const Case cases[] = {
      {-0.1f, -1, 0, "negative: nothing added"},
      {0.0f, 0, 0.0f, "zero is added"},
      {0.205f, 0, 0.205f, "as given"},
      {1.25f, 0, 1.0f, "capped at 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh world per case, so an accepted section always gets index 0.
    MarkWorld world;
    EXPECT_EQ(world.marks->AddSkidMark({1, 0, 2}, kUp, c.intensity, -1), c.index);
    // One expression covers both outcomes: a refused section gives -1 + 1 = 0 marks, an accepted
    // one 0 + 1 = 1.
    EXPECT_EQ(world.marks->numMarks, c.index + 1);
    EXPECT_EQ(world.marks->updated, c.index >= 0);
    if (c.index >= 0) {
      EXPECT_FLOAT_EQ(world.marks->skidmarks[0].intensity, c.stored);
      // The input point has y = 0, so the stored y is the lift alone.
      EXPECT_FLOAT_EQ(world.marks->skidmarks[0].pos.y, 0.02f) << "lifted along the normal";
    }
  }
}

// A quad joins a section to the one named by its last argument, so sections at z = 0, 1 and 2 give
// two quads. The first is collapsed, and only the one from z = 1 to z = 2 has length.
TEST(Skidmarks, StripShowsFromItsThirdSection) {
  MarkWorld world;
  Skidmarks& m = *world.marks;
  int first = m.AddSkidMark({0, 0, 0}, kUp, 1, -1);
  int second = m.AddSkidMark({0, 0, 1}, kUp, 1, first);
  world.engine.run_frame(0.02f);
  ASSERT_EQ(m.quad_count(), 1);
  const auto& positions = world.mesh().mesh.positions;
  ASSERT_EQ(positions.size(), 4u);
  // Each quad has four vertices: the first two are the older section's sides, the last two the
  // newer section's. Equal pairs therefore mean no length, while the distance within a pair is
  // still the full width.
  EXPECT_EQ(positions[0], positions[2]) << "the first quad has zero length";
  EXPECT_EQ(positions[1], positions[3]);
  EXPECT_NEAR(glm::length(positions[0] - positions[1]), m.markWidth, 1e-5f);
  // Moving along +z with the ground normal up, the strip's side is +x or -x.
  EXPECT_NEAR(std::fabs(m.skidmarks[1].tangent.x), 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(m.skidmarks[1].tangent.w, 1.0f);

  m.AddSkidMark({0, 0, 2}, kUp, 0.5f, second);
  world.engine.run_frame(0.02f);
  ASSERT_EQ(m.quad_count(), 2);
  const auto& mesh = world.mesh().mesh;
  // The second quad owns vertices 4 to 7. Going from 4 to 6 follows one side from z = 1 to z = 2,
  // hence a length of 1.
  EXPECT_NEAR(glm::length(mesh.positions[6] - mesh.positions[4]), 1.0f, 1e-5f) << "the second quad shows";
  // Each end of the quad keeps its own section's intensity, so the alpha runs from 1 at the older
  // end to 0.5 at the newer one.
  EXPECT_EQ(mesh.colors[4], Vec4(0, 0, 0, 1));
  EXPECT_EQ(mesh.colors[6], Vec4(0, 0, 0, 0.5f)) << "black, opacity in alpha";
  // Two quads of two triangles, three indices each: 2 * 2 * 3 = 12.
  EXPECT_EQ(mesh.indices.size(), 12u);
  EXPECT_EQ(mesh.uvs[7], Vec2(1, 1));
}

// A segment without length has no direction to normalise, and dividing by its zero length would
// spread NaN into the vertices. Both situations are covered: b repeats a at the start of a strip,
// where no earlier side exists, and d repeats c, whose side it can take over.
TEST(Skidmarks, ZeroLengthSegmentKeepsTheLastSide) {
  MarkWorld world;
  Skidmarks& m = *world.marks;
  int a = m.AddSkidMark({0, 0, 0}, kUp, 1, -1);
  int b = m.AddSkidMark({0, 0, 0}, kUp, 1, a);  // a wheel that did not move
  int c = m.AddSkidMark({0, 0, 1}, kUp, 1, b);
  int d = m.AddSkidMark({0, 0, 1}, kUp, 1, c);
  world.engine.run_frame(0.02f);
  for (int i : {a, b, c, d}) {
    const auto& s = m.skidmarks[static_cast<size_t>(i)];
    EXPECT_TRUE(std::isfinite(s.posl.x) && std::isfinite(s.posr.z)) << "section " << i;
  }
  EXPECT_EQ(m.skidmarks[3].tangent, m.skidmarks[2].tangent) << "the side of the section before";
  // Adding the coordinates is enough for one check, since a NaN or infinity in any of them leaves
  // the sum non-finite.
  for (const Vec3& p : world.mesh().mesh.positions) EXPECT_TRUE(std::isfinite(p.x + p.y + p.z));
}

// Returned indices keep counting past the capacity, while the slot is the index modulo 1024, so
// index 1024 lands in slot 0. After 1025 sections the cut-off is 1025 - 1024 = 1, inclusive, which
// costs two of the 1024 stored sections their quads and leaves 1022.
TEST(Skidmarks, RingOverwritesTheOldestAndDropsQuadsWhosePredecessorLeft) {
  MarkWorld world;
  Skidmarks& m = *world.marks;
  // The ring's address and the mesh capacity are taken before filling, so that growth during the
  // loop would show in the comparisons below.
  const auto* ring = m.skidmarks.data();
  const size_t capacity = world.mesh().mesh.positions.capacity();
  int last = -1;
  for (int k = 0; k < 1025; ++k) last = m.AddSkidMark({0, 0, static_cast<float>(k)}, kUp, 1, last);
  EXPECT_EQ(last, 1024);
  EXPECT_FLOAT_EQ(m.skidmarks[0].pos.z, 1024.0f) << "the 1025th section overwrote slot 0";
  EXPECT_EQ(m.skidmarks.data(), ring) << "the ring is never reallocated";
  world.engine.run_frame(0.02f);
  // Sections 1 and 2 point at indices 0 and 1, at most numMarks - 1024: no quad.
  EXPECT_EQ(m.quad_count(), 1022);
  EXPECT_EQ(world.mesh().mesh.positions.capacity(), capacity) << "the mesh arrays were reserved for the full ring";
}

TEST(Skidmarks, MeshRebuiltOnlyInFramesThatAddedASection) {
  MarkWorld world;
  Skidmarks& m = *world.marks;
  // Reads the live counter at each call. The starting value is taken after the constructor's
  // frame, so start-up work does not count.
  auto version = [&] { return world.mesh().version; };
  const auto start = version();
  world.engine.run_frame(0.02f);
  EXPECT_EQ(version(), start) << "nothing added";
  int a = m.AddSkidMark({0, 0, 0}, kUp, 1, -1);
  m.AddSkidMark({0, 0, 1}, kUp, 1, a);
  world.engine.run_frame(0.02f);
  EXPECT_EQ(version(), start + 1) << "one rebuild however many sections";
  world.engine.run_frame(0.02f);
  EXPECT_EQ(version(), start + 1);
  // Adding a section raises this flag; it must be down again after the rebuild, or every later
  // frame would rebuild the mesh.
  EXPECT_FALSE(m.updated);
}

// ---- emitters --------------------------------------------------------------------------------

TEST(WheelSkidmarks, LayMarksOnlyPastTheThreshold) {
  // The expected intensity is half the size of the slip, capped at 1: 0.41 gives 0.205, -0.8 gives
  // 0.4, and 2.5 gives 1.25, stored as 1.
  struct Case {
    float slip;
    bool lays;
    float intensity;
    const char* why;
  };
  const Case cases[] = {
      {0.40f, false, 0, "at the threshold: no mark, the strip ends"},
      {0.41f, true, 0.205f, "just past it"},
      {-0.8f, true, 0.4f, "either direction"},
      {2.5f, true, 1.0f, "a full slide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BusWorld world;
    world.frames(2);  // the manager-less scene: emitters still attach, but add nothing
    Skidmarks& marks = world.engine().create_object("Marks").add_component<Skidmarks>();
    world.frames(2);  // attaches the emitters, which start on the next frame
    WheelSkidmarks& emitter = *world.bus().wheels[1].collider->get_component<WheelSkidmarks>();
    emitter.skidmarks = &marks;
    // 7 is neither possible result, so both 0 and -1 prove that lay wrote the field. No frame runs
    // afterwards, so no mesh is built from this made-up predecessor.
    emitter.lastSkidmark = 7;
    WheelHit hit;
    hit.sidewaysSlip = c.slip;
    emitter.lay(hit);
    EXPECT_EQ(marks.numMarks, c.lays ? 1 : 0);
    if (c.lays) {
      EXPECT_NEAR(marks.skidmarks[0].intensity, c.intensity, 1e-6f);
      EXPECT_EQ(emitter.lastSkidmark, 0);
    } else {
      EXPECT_EQ(emitter.lastSkidmark, -1);
    }
  }
}

TEST(WheelSkidmarks, AttachedAfterTheFirstFrameToEveryWheelColliderPresent) {
  LogMute quiet;
  const std::string manager = R"(, {"name": "Skidmarks", "components": [{"type": "DynamicMesh"}, {"type": "Skidmarks"}]})";
  {
    BusWorld world(bus_scene("", "", manager));
    world.frames(1);
    for (const auto& wheel : world.bus().wheels) {
      WheelSkidmarks* emitter = wheel.collider->get_component<WheelSkidmarks>();
      ASSERT_NE(emitter, nullptr);
      // An emitter exists one frame before it has started, so its references are read only after
      // another frame.
      world.frames(1);
      EXPECT_EQ(emitter->skidCaller.get(), &world.bus().object()) << "the topmost object";
      EXPECT_TRUE(emitter->skidmarks);
    }
    SceneObject& late = world.engine().create_object("LateWheel", &world.bus().object());
    late.add_component<WheelCollider>();
    // Two frames would be enough to attach and start an emitter, as they were for the wheels
    // present at the beginning.
    world.frames(2);
    EXPECT_EQ(late.get_component<WheelSkidmarks>(), nullptr) << "wheels that come later get none";
  }
  const std::string preset =
      R"(, {"name": "Skidmarks", "components": [{"type": "DynamicMesh"}, {"type": "Skidmarks", "skidmake": true}]})";
  // With skidmake already true in the scene data, even wheels present from the start get no
  // emitter.
  BusWorld none(bus_scene("", "", preset));
  none.frames(2);
  EXPECT_EQ(none.bus().wheels[0].collider->get_component<WheelSkidmarks>(), nullptr);
}

TEST(WheelSkidmarks, NoManagerSaysSoAndAddsNothing) {
  LogMute quiet;
  // Capturing begins before the world exists, so messages from loading and from the first frame
  // are both counted.
  LogCapture log;
  BusWorld world;
  SceneObject& holder = world.engine().create_object("Lonely");
  holder.add_component<WheelCollider>();
  WheelSkidmarks& emitter = holder.add_component<WheelSkidmarks>();
  world.frames(1);
  EXPECT_EQ(log.count("No skidmarks object found. Skidmarks will not be drawn"), 1);
  WheelHit hit;
  // Far past the 0.4 threshold, so the -1 below comes from the absent manager and not from too
  // little slip.
  hit.sidewaysSlip = 2;
  emitter.lay(hit);
  EXPECT_EQ(emitter.lastSkidmark, -1);
}

TEST(WheelSkidmarks, SwitchedOffEndsTheStripSoALandingStartsANewOne) {
  MarkWorld world;
  SceneObject& car = world.engine.create_object("Car");
  car.add_component<RigidBody>();
  SceneObject& wheel = world.engine.create_object("Wheel", &car);
  wheel.add_component<WheelCollider>();
  WheelSkidmarks& emitter = wheel.add_component<WheelSkidmarks>();
  world.engine.run_frame(0.02f);
  emitter.skidmarks = world.marks;
  WheelHit hit;
  hit.sidewaysSlip = 1;
  emitter.lay(hit);
  emitter.lay(hit);
  // Two sections were laid in a row, indices 0 and 1, so a strip is open when the emitter is
  // switched off.
  EXPECT_EQ(emitter.lastSkidmark, 1);
  emitter.set_enabled(false);  // the wheel left the ground
  EXPECT_EQ(emitter.lastSkidmark, -1);
  emitter.set_enabled(true);
  emitter.lay(hit);
  // The third section sits in slot 2. Without a predecessor it gets no quad, so nothing is drawn
  // across the gap.
  EXPECT_EQ(world.marks->skidmarks[2].lastIndex, -1) << "a new strip after the jump";
}

TEST(WheelSkidmarks, WheelsUnderABodilessContainerUseTheirCarsBody) {
  MarkWorld world;
  SceneObject& container = world.engine.create_object("CarContainer");
  SceneObject& car = world.engine.create_object("Car", &container);
  RigidBody& body = car.add_component<RigidBody>();
  body.useGravity = false;
  car.add_component<BoxCollider>();
  SceneObject& wheel = world.engine.create_object("Wheel", &car);
  wheel.add_component<WheelCollider>();
  WheelSkidmarks& emitter = wheel.add_component<WheelSkidmarks>();
  world.engine.run_frame(0.02f);
  // The topmost object is the container, which has no body, so the speed used below has to come
  // from the car in between.
  EXPECT_EQ(emitter.skidCaller.get(), &container);
  emitter.skidmarks = world.marks;
  body.set_velocity({10, 0, 0});
  WheelHit hit;
  hit.point = {0, 0, 0};
  hit.sidewaysSlip = 1;
  emitter.lay(hit);
  // The contact point is at x = 0, so the stored x is the lead alone: 10 m/s over two steps of
  // 0.02 s is 0.4 m.
  EXPECT_NEAR(world.marks->skidmarks[0].pos.x, 2 * 10 * 0.02f, 1e-4f) << "laid two steps ahead";
}

}  // namespace
}  // namespace rr
