// Physics components on scene objects: bodies and their transforms, events through the component
// hooks, queries, wheels and the walker, and scene files that author them.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_system.h"
#include "platform/scene/scene_file.h"

namespace rr {
namespace {

constexpr float kFrame = 0.02f;  // one physics step per frame

// Counts what reaches an object through the contact and trigger hooks.
class Probe : public Component {
 public:
  int contacts = 0;
  int triggers = 0;
  Component* last_other = nullptr;
  SceneObject* last_other_body = nullptr;
  bool switch_off_on_trigger = false;  // a ring that is collected once
  bool destroy_on_trigger = false;     // a ring that removes itself (at the end of the frame)
  void on_contact_begin(const Contact& contact) override {
    ++contacts;
    last_other = contact.other_collider;
    last_other_body = contact.other_body_object;
  }
  void on_trigger_enter(Component& other) override {
    ++triggers;
    last_other = &other;
    // Runs while events are being handed out, so later events of the same step may concern a
    // collider that is now off.
    if (switch_off_on_trigger) get_component<Collider>()->set_enabled(false);
    if (destroy_on_trigger) engine().destroy(object());
  }
};

// Writes drive values in its physics-step hook, as a vehicle does.
class Driver : public Component {
 public:
  std::vector<WheelCollider*> wheels;
  float torque = 0.0f;
  void on_physics_step() override {
    // Starts at the third wheel: make_component_car lists the front pair first, so only the rear
    // wheels are driven. A list of two or fewer drives nothing.
    for (std::size_t i = 2; i < wheels.size(); ++i) wheels[i]->motorTorque = torque;
  }
};

// Records the order of its physics-step hook and the events it gets.
class StepOrder : public Component {
 public:
  // One string for hooks and events, so their relative order can be compared directly.
  std::string log;
  void on_physics_step() override { log += "step "; }
  void on_trigger_enter(Component&) override { log += "enter "; }
  void on_contact_begin(const Contact&) override { log += "contact "; }
};

void frames(Engine& engine, int count) {
  for (int i = 0; i < count; ++i) engine.run_frame(kFrame);
}

SceneObject& make_ground(Engine& engine) {
  SceneObject& ground = engine.create_object("Ground");
  // The slab is 1 m thick, so its top lies at y = 0 and heights in the tests read as heights over
  // the ground.
  ground.transform().set_position({0, -0.5f, 0});
  ground.add_component<BoxCollider>().size = {200, 1, 200};
  return ground;
}

SceneObject& make_crate(Engine& engine, const Vec3& position, float mass = 10.0f) {
  SceneObject& crate = engine.create_object("Crate");
  crate.transform().set_position(position);
  crate.add_component<RigidBody>().mass = mass;
  // The default box is a 1 m cube, so a crate at rest has its centre at 0.5.
  crate.add_component<BoxCollider>();
  return crate;
}

// The corners of a unit cube (one triangle is enough: a body's mesh collides as its hull).
std::shared_ptr<CollisionMesh> cube_mesh() {
  auto mesh = std::make_shared<CollisionMesh>();
  // The three lowest bits of i choose the signs of x, y and z: i = 5 (binary 101) gives (0.5,
  // -0.5, 0.5). Counting to 7 yields all eight corners.
  for (int i = 0; i < 8; ++i) mesh->vertices.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
  mesh->triangles = {0, 1, 2};
  return mesh;
}

class PhysicsComponents : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so within one process the registration has to bear being
  // repeated.
  void SetUp() override { register_physics_components(); }
};

TEST_F(PhysicsComponents, DynamicBodyWritesItsPoseBackAndTeleportsWhenMoved) {
  Engine engine;
  make_ground(engine);
  SceneObject& crate = make_crate(engine, {0, 3, 0});
  // 3 s: the 2.5 m fall takes about 0.7 s and the rest is for settling.
  frames(engine, 150);
  EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.05f);
  crate.transform().set_position({5, 2, 0});
  frames(engine, 1);
  EXPECT_NEAR(crate.transform().position().x, 5.0f, 1e-3f) << "moved by game code: the body follows";
  // The step of that same frame already pulls the crate down from its new place, so it is a moving
  // body there and not one pinned to the transform.
  EXPECT_LT(crate.transform().position().y, 2.0f);
}

// A broken value from game code is dropped, and said once for the body it was meant for, by name,
// however often it comes and whichever way in it takes.
TEST_F(PhysicsComponents, NonFiniteInputIsSaidOncePerBodyByName) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Engine engine;
  make_ground(engine);
  SceneObject& crate = make_crate(engine, {0, 0.5f, 0});
  SceneObject& other = make_crate(engine, {3, 0.5f, 0});
  other.name = "Barrel";
  frames(engine, 5);
  LogCapture log;
  LogMute mute;
  auto& body = *crate.get_component<RigidBody>();
  // Nine bad values in three rounds, by two calls and one field, and still a single message is
  // expected.
  for (int i = 0; i < 3; ++i) {
    body.set_velocity({nan, 0, 0});
    body.add_force({0, nan, 0});
    body.drag = nan;
    frames(engine, 2);
  }
  EXPECT_EQ(log.count("non-finite"), 1);
  EXPECT_TRUE(log.contains(LogLevel::warning, "Crate")) << "the warning names the body's object";
  // The limit is kept for each body separately: the first body's warning must not silence the
  // second's.
  other.get_component<RigidBody>()->set_angular_velocity({0, nan, 0});
  frames(engine, 1);
  EXPECT_EQ(log.count("non-finite"), 2);
  EXPECT_TRUE(log.contains(LogLevel::warning, "Barrel"));
  EXPECT_TRUE(std::isfinite(crate.transform().position().x)) << "dropped, not applied";
}

TEST_F(PhysicsComponents, EachShapeRestsAtItsSize) {
  // Each case adds its own collider to an otherwise equal falling object. The rest height is
  // measured at the object's origin, so an offset collider changes it while the shape stays the
  // same.
  struct ShapeCase {
    std::function<void(SceneObject&)> add;
    Vec3 scale;
    float rest_height;  // of the object's origin over the ground
    const char* why;
  };
  const ShapeCase cases[] = {
      {[](SceneObject& o) { o.add_component<BoxCollider>().size = {1, 1, 1}; }, {1, 1, 1}, 0.5f, "unit box"},
      {[](SceneObject& o) { o.add_component<BoxCollider>().size = {1, 1, 1}; }, {2, 2, 2}, 1.0f, "box scaled by its object"},
      {[](SceneObject& o) { o.add_component<SphereCollider>().radius = 0.5f; }, {1, 1, 1}, 0.5f, "sphere"},
      {[](SceneObject& o) { o.add_component<CapsuleCollider>(); }, {1, 1, 1}, 1.0f, "upright capsule, 2 m"},
      {[](SceneObject& o) {
         auto& c = o.add_component<BoxCollider>();
         c.center = {0, 0.5f, 0};
       },
       {1, 1, 1}, 0.0f, "centre offset: the origin at the bottom face"},
      {[](SceneObject& o) {
         auto& c = o.add_component<MeshCollider>();
         c.mesh.assign("Cube", cube_mesh());
         c.convex = true;
       },
       {1, 1, 1}, 0.5f, "mesh on a body: its convex hull"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.why);
    Engine engine;
    make_ground(engine);
    SceneObject& thing = engine.create_object("Thing");
    thing.transform().set_position({0, 3, 0});
    thing.transform().set_local_scale(c.scale);
    // Strong angular damping lets shapes that could roll or tip, such as the sphere and the
    // capsule, come to rest within the 4 s.
    thing.add_component<RigidBody>().angularDrag = 5.0f;
    // The collider comes after the body and the scale, so it has to pick up both from its object.
    // With scale 2 the unit box is 2 m tall and its centre rests at 1.
    c.add(thing);
    frames(engine, 200);
    EXPECT_NEAR(thing.transform().position().y, c.rest_height, 0.06f);
  }
}

TEST_F(PhysicsComponents, KinematicBodyFollowsItsTransform) {
  Engine engine;
  SceneObject& lift = engine.create_object("Lift");
  auto& body = lift.add_component<RigidBody>();
  body.isKinematic = true;
  lift.add_component<BoxCollider>();
  // Brings the body into the world at the origin first, so that the move after it is a change to
  // an existing body.
  frames(engine, 1);
  lift.transform().set_position({0, 4, 0});
  frames(engine, 1);
  // The body must be at the new height after one frame, to within float error, with no gradual
  // approach.
  EXPECT_NEAR(body.position().y, 4.0f, 1e-5f);
  EXPECT_NEAR(lift.transform().position().y, 4.0f, 1e-5f) << "the world never overrides a kinematic body's transform";
}

// A lift driven by move_position from its own physics-step hook.
class Lift : public Component {
 public:
  void on_physics_step() override {
    auto* body = get_component<RigidBody>();
    // The target is computed from the body's present position, so a step that failed to arrive
    // would hold back all later ones. 50 steps of 0.02 m make the 1 m checked below.
    body->move_position(body->position() + Vec3(0, 0.02f, 0));
  }
};

TEST_F(PhysicsComponents, KinematicMovePositionTakesTheObjectAlong) {
  Engine engine;
  SceneObject& lift = engine.create_object("Lift");
  lift.add_component<RigidBody>().isKinematic = true;
  lift.add_component<BoxCollider>();
  lift.add_component<Lift>();
  frames(engine, 50);
  EXPECT_NEAR(lift.transform().position().y, 1.0f, 1e-3f);
}

TEST_F(PhysicsComponents, ContactBeginReachesBothSidesOnce) {
  Engine engine;
  SceneObject& ground = make_ground(engine);
  auto& ground_probe = ground.add_component<Probe>();
  SceneObject& crate = make_crate(engine, {0, 2, 0});
  auto& crate_probe = crate.add_component<Probe>();
  // 2 s leaves the crate lying on the ground for a good part of the run, so contacts reported
  // again while at rest would raise the counts.
  frames(engine, 100);
  EXPECT_EQ(crate_probe.contacts, 1);
  EXPECT_EQ(ground_probe.contacts, 1);
  // Each side is told of the other's collider. The ground has no rigid body and still gets its
  // hook called.
  EXPECT_EQ(crate_probe.last_other, ground.get_component<BoxCollider>());
  EXPECT_EQ(ground_probe.last_other, crate.get_component<BoxCollider>());
  EXPECT_EQ(ground_probe.last_other_body, &crate);
}

// A bus of two colliders on child objects drives into a ring trigger that switches itself off
// when entered: the ring is counted once, on the bus (the body's object) and on the ring.
TEST_F(PhysicsComponents, RingThatSwitchesItselfOffCountsOnceForTwoCollidersOfTheBus) {
  // The same drive with three kinds of ring: one switched off in its hook, one destroyed at the
  // end of the frame, and one that stays as the control.
  for (int mode : {0, 1, 2}) {
    bool switches_off = mode == 0, destroys = mode == 1;
    SCOPED_TRACE(mode == 0 ? "collected ring" : mode == 1 ? "ring that destroys itself" : "ring that stays");
    Engine engine;
    SceneObject& ring = engine.create_object("Ring");
    ring.transform().set_position({0, 0, 5});
    auto& gate = ring.add_component<BoxCollider>();
    gate.size = {4, 4, 1};
    gate.isTrigger = true;
    auto& ring_probe = ring.add_component<Probe>();
    ring_probe.switch_off_on_trigger = switches_off;
    ring_probe.destroy_on_trigger = destroys;

    SceneObject& bus = engine.create_object("Bus");
    auto& body = bus.add_component<RigidBody>();
    // Without gravity the bus keeps its height and flies straight through the ring's opening
    // volume.
    body.useGravity = false;
    auto& bus_probe = bus.add_component<Probe>();
    // The boxes cover x from -1 to -0.2 and from 0.2 to 1, at the same z, so both reach the ring
    // in the same step. The second enter event is therefore already pending when the first one
    // switches the ring off.
    for (float x : {-0.6f, 0.6f}) {
      SceneObject& part = engine.create_object("Part", &bus);
      part.transform().set_local_position({x, 0, 0});
      part.add_component<BoxCollider>().size = {0.8f, 0.8f, 0.8f};
    }
    // One frame puts the bus and the ring into the world before the velocity is set.
    frames(engine, 1);
    body.set_velocity({0, 0, 10});
    // 2 s at 10 m/s is 20 m, which carries the bus well past the ring at z = 5.
    frames(engine, 100);
    // A ring that stays counts once for each of the two colliders; the other two kinds must drop
    // the second event.
    EXPECT_EQ(bus_probe.triggers, mode == 2 ? 2 : 1);
    if (!destroys) {  // a destroyed ring's probe and collider are gone
      EXPECT_EQ(ring_probe.triggers, switches_off ? 1 : 2);
      EXPECT_EQ(bus_probe.last_other, &gate);
    }
    EXPECT_GT(bus.transform().position().z, 10.0f) << "drove through";
  }
}

// One fixed step: the components' hooks, then the world step, then that step's events.
TEST_F(PhysicsComponents, EventsOfAStepFollowItsPhysicsHooks) {
  Engine engine;
  SceneObject& zone = engine.create_object("Zone");
  zone.add_component<BoxCollider>().isTrigger = true;
  SceneObject& floor = engine.create_object("Floor");
  // Puts the floor's top at y = -10, far enough below for the trigger and the floor to be met at
  // separate times.
  floor.transform().set_position({0, -10.5f, 0});
  floor.add_component<BoxCollider>().size = {10, 1, 10};
  SceneObject& ball = engine.create_object("Ball");
  ball.transform().set_position({0, 5, 0});
  auto& body = ball.add_component<RigidBody>();
  body.useGravity = false;
  ball.add_component<SphereCollider>();
  auto& order = ball.add_component<StepOrder>();
  // The ball starts 5 m above the zone, so the first step has a hook and no event.
  frames(engine, 1);
  EXPECT_EQ(order.log, "step ");
  ball.transform().set_position({0, 0, 0});  // into the trigger, by game code
  frames(engine, 1);
  EXPECT_EQ(order.log, "step step enter ") << "entered during the second step, told after its hooks";
  body.useGravity = true;
  // The fall of about 9.5 m takes some 1.4 s, so the ball lands within these 2 s.
  frames(engine, 100);
  // The first and last occurrence are the same if there is at most one. They are also equal when
  // there is none, so the next check rules that out.
  EXPECT_EQ(order.log.find("contact"), order.log.rfind("contact")) << "one contact with the floor";
  EXPECT_NE(order.log.find("contact"), std::string::npos);
}

TEST_F(PhysicsComponents, InactiveObjectsColliderNeitherCollidesNorIsHit) {
  Engine engine;
  SceneObject& ground = make_ground(engine);
  // Lets the ground settle into the world before it is switched off, so the later cast tests
  // removal and not a collider that was yet to be added.
  frames(engine, 1);
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({0, 5, 0}, {0, -1, 0}, hit, 10.0f));
  EXPECT_EQ(hit.object, &ground);
  EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
  ground.set_active(false);
  // No frame runs between switching off and casting: a query must see the change by itself.
  EXPECT_FALSE(Physics::raycast({0, 5, 0}, {0, -1, 0}, 10.0f));
  SceneObject& crate = make_crate(engine, {0, 1, 0});
  frames(engine, 50);
  // With nothing below, 1 s of fall takes the crate nearly 5 m down; a ground still colliding
  // would hold it at 0.5.
  EXPECT_LT(crate.transform().position().y, -1.0f);
}

TEST_F(PhysicsComponents, RaycastReportsTheColliderAndBodyAndSkipsTheCastThroughLayer) {
  Engine engine;
  SceneObject& hidden = engine.create_object("Hidden");
  // This box stands in front of the crate on the ray's path, so the crate is hit only if the box
  // is skipped.
  hidden.layer = Physics::kCastThroughLayer;
  hidden.transform().set_position({0, 0, 2});
  hidden.add_component<BoxCollider>();
  SceneObject& crate = make_crate(engine, {0, 0, 6});
  crate.get_component<RigidBody>()->useGravity = false;
  RaycastHit hit;
  // No frame has run since the objects were made, so the cast has to bring them into the world
  // first.
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, 20.0f));
  EXPECT_EQ(hit.object, &crate);
  EXPECT_EQ(hit.rigidbody, crate.get_component<RigidBody>());
  EXPECT_EQ(hit.collider, crate.get_component<BoxCollider>());
  // The crate's centre is at 6 and its near face half a metre closer.
  EXPECT_NEAR(hit.distance, 5.5f, 1e-3f);
  // The mask asks for the hidden box's layer and nothing else, and there is still no hit: naming
  // the layer does not bring it back.
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 20.0f, physics::layer_bit(Physics::kCastThroughLayer)));
}

// The world skips colliders whose object chain, fields and body are unchanged since the last step:
// every kind of change must still reach it, wherever in the chain it is made.
TEST_F(PhysicsComponents, StaticColliderFollowsEveryChangeOfItsChainAndFields) {
  Engine engine;
  SceneObject& grand = engine.create_object("Block");
  SceneObject& parent = engine.create_object("Row", &grand);
  // Three levels deep, so that a change can be made at the collider's own object, its parent or
  // its grandparent.
  SceneObject& wall = engine.create_object("Wall", &parent);
  wall.transform().set_local_position({0, 0, 5});
  BoxCollider& box = wall.add_component<BoxCollider>();
  box.size = {4, 4, 1};
  // An edit and the cast distance expected after it. The edits build on each other, so inserting
  // or reordering one shifts the distances of those that follow.
  struct Change {
    std::function<void()> make;
    float distance;  // of a cast from the origin along +z afterwards; negative: no hit
    const char* why;
  };
  // The near face is at scale × (parent z + wall z + centre z) minus half the scaled depth. After
  // the grandparent's scaling that is 2 × (2 + 5) − 1 = 13; with the size at 3 it is 14 − 3 = 11,
  // and with the centre at -1 it is 12 − 3 = 9.
  const Change changes[] = {
      {[] {}, 4.5f, "as built"},
      {[&] { parent.transform().set_local_position({0, 0, 2}); }, 6.5f, "the parent moved"},
      {[&] { grand.transform().set_local_scale({1, 1, 2}); }, 13.0f, "the grandparent scaled (wall at 14, 2 deep)"},
      {[&] { box.size = {4, 4, 3}; }, 11.0f, "the size field grew (6 deep at this scale)"},
      {[&] { box.center = {0, 0, -1}; }, 9.0f, "the centre field moved it back 2"},
      {[&] { box.set_enabled(false); }, -1.0f, "switched off"},
      {[&] { box.set_enabled(true); }, 9.0f, "switched on again"},
      {[&] { wall.layer = Physics::kCastThroughLayer; }, -1.0f, "moved to the cast-through layer"},
      {[&] { wall.layer = 0; }, 9.0f, "back on the default layer"},
      {[&] {
         box.set_enabled(false);
         // This frame lets the world see the collider as off before the edits, so they happen
         // while it is out of play. On return it must stand at 2 × (3 + 5 − 1) − 2 = 12, not at
         // its old place.
         frames(engine, 1);
         parent.transform().set_local_position({0, 0, 3});
         box.size = {4, 4, 2};
       },
       -1.0f, "switched off, then moved and resized"},
      {[&] { box.set_enabled(true); }, 12.0f, "switched on: where it went and its size while off"},
      {[&] { grand.set_active(false); }, -1.0f, "its block switched off"},
      {[&] { grand.set_active(true); }, 12.0f, "its block on again"},
      {[&] { box.size = {4, 4, 3}; }, 11.0f, "its size back"},
      {[&] { wall.set_parent(nullptr, false); }, 2.5f, "taken out of its block: its local place is now in the world"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.why);
    c.make();
    // The world compares and updates colliders while the frame runs, so each edit gets one before
    // the cast.
    frames(engine, 1);
    RaycastHit hit;
    const bool found = Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, 50.0f);
    // Stops the test on a wrong hit or miss, as the edits after it would build on a state already
    // in doubt.
    ASSERT_EQ(found, c.distance >= 0.0f);
    if (found) {
      EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    }
  }
}

// A 1500 kg car built from components: four wheel objects under a RigidBody.
struct ComponentCar {
  // These pointers refer to objects and components that belong to the engine; the struct must not
  // be used after the engine or the car is gone.
  SceneObject* root;
  RigidBody* body;
  Driver* driver;
  std::vector<WheelCollider*> wheels;
};

ComponentCar make_component_car(Engine& engine) {
  ComponentCar car;
  car.root = &engine.create_object("Car");
  // One centimetre above the height the car settles at: radius 0.35 plus about half of the 0.2 m
  // suspension travel, 0.45 in all.
  car.root->transform().set_position({0, 0.46f, 0});
  car.body = &car.root->add_component<RigidBody>();
  car.body->mass = 1500.0f;
  SceneObject& shell = engine.create_object("Shell", car.root);
  // The shell's underside is 0.65 − 0.4 = 0.25 m above the car's origin, well clear of the ground,
  // so the wheels alone carry the car.
  shell.transform().set_local_position({0, 0.65f, 0});
  shell.add_component<BoxCollider>().size = {1.8f, 0.8f, 4.4f};
  // Front pair first, then the rear pair. Driver relies on this order when it picks the driven
  // wheels by index.
  const Vec3 mounts[] = {{0.8f, 0, 1.4f}, {-0.8f, 0, 1.4f}, {0.8f, 0, -1.4f}, {-0.8f, 0, -1.4f}};
  const char* names[] = {"FR", "FL", "BR", "BL"};
  for (int i = 0; i < 4; ++i) {
    SceneObject& w = engine.create_object(std::string(names[i]) + " - WheelCollider", car.root);
    w.transform().set_local_position(mounts[i]);
    auto& wheel = w.add_component<WheelCollider>();
    // Settings are written through change_settings(), since that is how the physics wheel learns
    // of them.
    wheel.change_settings().radius = 0.35f;
    wheel.change_settings().suspensionDistance = 0.2f;
    car.wheels.push_back(&wheel);
  }
  car.driver = &car.root->add_component<Driver>();
  // The driver gets its own copy of the list; a wheel added to the car later would not reach it.
  car.driver->wheels = car.wheels;
  return car;
}

// The hit names the collider under the wheel as it is when read: a ground swapped for another,
// or gone since the step, never leaves the collider read before.
TEST_F(PhysicsComponents, GroundHitNamesTheGroundOfItsStep) {
  Engine engine;
  // Kept as a pointer because a second ground takes its place further down.
  SceneObject* ground = &make_ground(engine);
  ComponentCar car = make_component_car(engine);
  frames(engine, 100);
  WheelHit hit;
  ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit));
  EXPECT_EQ(hit.collider, ground->get_component<BoxCollider>());

  // Destroys the ground at once and not at the end of the frame, so the old collider is already
  // gone when the report is read again with no step in between.
  engine.destroy_immediate(*ground);
  ground = &make_ground(engine);
  ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit)) << "the last step's report stands until the next step";
  EXPECT_EQ(hit.collider, nullptr) << "the collider of that step is gone";
  frames(engine, 1);
  ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit));
  EXPECT_EQ(hit.collider, ground->get_component<BoxCollider>());
  // A quarter of the car's weight, about 3679 N, within 5 percent.
  EXPECT_NEAR(hit.force, 1500.0f * 9.81f / 4.0f, 0.05f * 1500.0f * 9.81f / 4.0f);
}

TEST_F(PhysicsComponents, WheelCollidersCarryTheBodyAndDriveIt) {
  Engine engine;
  SceneObject& ground = make_ground(engine);
  ComponentCar car = make_component_car(engine);
  // 5 s for the suspension to come to rest, so that the loads and heights below are those of a
  // standing car.
  frames(engine, 250);
  EXPECT_NEAR(car.root->transform().position().y, 0.45f, 0.01f);
  WheelHit hit;
  ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit));
  EXPECT_EQ(hit.collider, ground.get_component<BoxCollider>());
  EXPECT_NEAR(hit.force, 1500.0f * 9.81f / 4.0f, 0.02f * 1500.0f * 9.81f / 4.0f);
  // The four mounts are symmetric about the car's origin, so each wheel carries 1500 / 4 = 375 kg.
  EXPECT_NEAR(car.wheels[0]->sprungMass(), 375.0f, 1.0f);
  Vec3 position;
  Quat rotation;
  car.wheels[0]->GetWorldPose(position, rotation);
  // A wheel standing on ground at y = 0 has its centre one radius up, wherever the suspension
  // holds the car.
  EXPECT_NEAR(position.y, 0.35f, 0.01f);

  car.driver->torque = 500.0f;
  frames(engine, 100);
  EXPECT_GT(car.body->velocity().z, 3.0f) << "torque written in the physics-step hook drives the car";
  EXPECT_GT(car.wheels[2]->rpm(), 50.0f);
  car.driver->torque = 0.0f;
  // The brake is written once on each wheel from outside any hook, and it must keep acting through
  // the 3 s that follow.
  for (WheelCollider* w : car.wheels) w->brakeTorque = 2000.0f;
  frames(engine, 150);
  EXPECT_LT(glm::length(car.body->velocity()), 0.05f);
  car.wheels[0]->set_enabled(false);
  frames(engine, 1);
  EXPECT_FALSE(car.wheels[0]->isGrounded()) << "a disabled wheel reports nothing";
  EXPECT_FALSE(car.wheels[0]->GetGroundHit(hit));
}

// Writes one float field the way a scene file or the inspector does, through the field visitor.
struct SetFloatField : FieldVisitor {
  // Only a view of the name, so the text behind it must outlive the visitor; the caller here
  // passes a literal.
  std::string_view name;
  float value;
  SetFloatField(std::string_view n, float v) : name(n), value(v) {}
  // Takes only float fields, and only the one whose name matches; other floats keep their value.
  void visit(std::string_view field, float& target) override {
    if (field == name) target = value;
  }
};

TEST_F(PhysicsComponents, WheelSettingsWrittenWhileDrivingTakeEffect) {
  // Settings reach the physics wheel only when written through change_settings() or the fields:
  // a larger radius on a wheel that already runs lifts the car by the difference.
  const std::pair<const char*, std::function<void(WheelCollider&)>> writes[] = {
      {"change_settings", [](WheelCollider& w) { w.change_settings().radius = 0.45f; }},
      {"field visitor", [](WheelCollider& w) { SetFloatField set("radius", 0.45f); w.fields(set); }},
  };
  // Both ways of writing are run on a fresh car, so neither can profit from what the other left
  // behind.
  for (const auto& [how, write] : writes) {
    Engine engine;
    make_ground(engine);
    ComponentCar car = make_component_car(engine);
    frames(engine, 150);
    // Measured after 3 s of settling, so the difference shows the new radius and not the car's
    // first drop.
    const float before = car.root->transform().position().y;
    for (WheelCollider* w : car.wheels) write(*w);
    frames(engine, 150);
    // The radius goes from 0.35 to 0.45, which must lift the car by 0.1 m. A write that changed
    // only the stored settings would pass the next check and fail this one.
    EXPECT_NEAR(car.root->transform().position().y - before, 0.1f, 0.01f) << how;
    EXPECT_FLOAT_EQ(car.wheels[0]->settings().radius, 0.45f) << how;
  }
}

TEST_F(PhysicsComponents, FrozenRollThroughTheConstraintsField) {
  Engine engine;
  make_ground(engine);
  SceneObject& bike = engine.create_object("Bike");
  bike.transform().set_position({0, 0.46f, 0});
  // A quarter turn about y lays the bike's own z axis along the world's x axis, so the frozen roll
  // holds the bike up only if it is taken about the body's axis and not the world's.
  bike.transform().set_rotation(math::euler(0, 90, 0));
  auto& body = bike.add_component<RigidBody>();
  body.mass = 1500.0f;
  body.constraints = RigidbodyConstraints::FreezeRotationZ;
  body.centerOfMass = {0, -0.2f, 0};
  // Two wheels in line give no support sideways; only the constraint keeps the bike from falling
  // over.
  for (float z : {1.4f, -1.4f}) {
    SceneObject& w = engine.create_object("Wheel", &bike);
    w.transform().set_local_position({0, 0, z});
    auto& wheel = w.add_component<WheelCollider>();
    wheel.change_settings().radius = 0.35f;
    wheel.change_settings().suspensionDistance = 0.2f;
  }
  frames(engine, 100);
  // 50000 N·s on 1500 kg is a sideways kick of about 33 m/s. Applied 2 m above the origin, it
  // would also throw the bike over if roll were free.
  body.add_force_at_position(bike.transform().right() * 50000.0f, bike.transform().position() + Vec3(0, 2, 0),
                             ForceMode::Impulse);
  frames(engine, 100);
  // The bike's right axis stays level only while it has not rolled, whatever its heading.
  EXPECT_LT(std::fabs(bike.transform().right().y), 1e-3f) << "still upright";
  // With the quarter turn, sideways for the bike is the world's z; the sign does not matter here.
  EXPECT_GT(std::fabs(bike.transform().position().z), 1.0f) << "the shove moved it sideways";
}

TEST_F(PhysicsComponents, CharacterControllerWalksTheObject) {
  Engine engine;
  make_ground(engine);
  SceneObject& walker = engine.create_object("Player");
  // Starts 2 m above standing height, so the run covers the landing as well as the walk.
  walker.transform().set_position({0, 3, 0});
  auto& controller = walker.add_component<CharacterController>();
  for (int i = 0; i < 100; ++i) {
    // The move is asked for before every frame. 100 frames at 1 m/s would give 2 m, and the check
    // below leaves room for the fall.
    controller.SimpleMove({0, 0, 1});
    engine.run_frame(kFrame);
  }
  EXPECT_TRUE(controller.isGrounded());
  EXPECT_NEAR(walker.transform().position().y, 1.0f, 0.05f);
  EXPECT_GT(walker.transform().position().z, 1.5f);
  walker.transform().set_position({10, 1.05f, 0});
  // A zero move with no frame in between: the controller must start from the transform's new
  // place, or it would put the walker back near x = 0.
  controller.SimpleMove({0, 0, 0});
  EXPECT_NEAR(walker.transform().position().x, 10.0f, 1e-4f) << "moved by game code: the controller follows";
}

TEST_F(PhysicsComponents, SceneFileAuthorsLayersMeshesAndWheels) {
  // The ghost box on layer 9 fills y = 0 to 2 right under the crate on layer 8, and the settings
  // tell the two layers to ignore each other. Only the first wheel spells out its spring and
  // friction; the others give just radius and travel.
  const std::string scene = R"({
    "settings": {"physics": {"ignore_layer_collisions": [[8, 9]]}},
    "assets": {"collision_mesh": {"Tile": {"grid": {"size": [100, 100], "cells": [4, 4]}}}},
    "objects": [
      {"name": "Ground", "components": [{"type": "MeshCollider", "mesh": "Tile"}]},
      {"name": "Ghost", "layer": 9, "position": [0, 1, 10],
       "components": [{"type": "BoxCollider", "size": [4, 2, 4]}]},
      {"name": "Crate", "layer": 8, "position": [0, 4, 10],
       "components": [{"type": "RigidBody", "mass": 5}, {"type": "BoxCollider"}]},
      {"name": "Car", "position": [0, 0.46, 0],
       "components": [{"type": "RigidBody", "mass": 1500, "constraints": "None"}],
       "children": [
         {"name": "Shell", "position": [0, 0.65, 0], "components": [{"type": "BoxCollider", "size": [1.8, 0.8, 4.4]}]},
         {"name": "FR", "position": [0.8, 0, 1.4], "components": [{"type": "WheelCollider", "radius": 0.35,
           "suspensionDistance": 0.2, "suspensionSpring": {"spring": 30000, "damper": 4000, "targetPosition": 0.5},
           "sidewaysFriction": {"extremumSlip": 0.2, "extremumValue": 1, "asymptoteSlip": 0.5, "asymptoteValue": 0.75, "stiffness": 1}}]},
         {"name": "FL", "position": [-0.8, 0, 1.4], "components": [{"type": "WheelCollider", "radius": 0.35, "suspensionDistance": 0.2}]},
         {"name": "BR", "position": [0.8, 0, -1.4], "components": [{"type": "WheelCollider", "radius": 0.35, "suspensionDistance": 0.2}]},
         {"name": "BL", "position": [-0.8, 0, -1.4], "components": [{"type": "WheelCollider", "radius": 0.35, "suspensionDistance": 0.2}]}
       ]}
    ]
  })";
  Engine engine;
  std::string error;
  // The error text is filled in by the loader and printed if loading fails, which otherwise would
  // leave no clue in such a long scene.
  ASSERT_TRUE(load_scene_text(engine, scene, "physics.json", error)) << error;
  frames(engine, 150);
  SceneObject* car = engine.find("Car");
  ASSERT_NE(car, nullptr);
  // The same resting height as for the car built in code, so the scene file must lead to the same
  // set-up.
  EXPECT_NEAR(car->transform().position().y, 0.45f, 0.01f);
  // A child is found by its path from the top object, with a slash between the names.
  auto* wheel = engine.find("Car/FR")->get_component<WheelCollider>();
  EXPECT_FLOAT_EQ(wheel->settings().suspensionSpring.spring, 30000.0f);
  EXPECT_TRUE(wheel->isGrounded());
  SceneObject* crate = engine.find("Crate");
  // Lying on the ground its centre is at 0.5; had it been stopped by the ghost box it would be at
  // 2.5.
  EXPECT_LT(crate->transform().position().y, 0.6f) << "layer 8 falls through layer 9 onto the ground";
  EXPECT_GT(crate->transform().position().y, 0.4f);
  EXPECT_TRUE(Physics::get_ignore_layer_collision(8, 9));
}

TEST_F(PhysicsComponents, BadPhysicsSceneDataIsRefusedWithWhereAndWhat) {
  // A scene that must be refused, and a piece of text its error has to contain so that the author
  // can find the mistake.
  struct BadCase {
    const char* text;
    const char* message;
    const char* why;
  };
  const BadCase cases[] = {
      {R"({"settings": {"physics": {"ignore_layer_collisions": [[8, 40]]}}, "objects": []})", "layer 40",
       "a layer past 31"},
      {R"({"settings": {"physics": {"gravity": 3}}, "objects": []})", "gravity", "an unknown setting"},
      {R"({"assets": {"collision_mesh": {"Broken": {"vertices": [[0, 0, 0]], "triangles": [0, 1, 2]}}}, "objects": []})",
       "Broken", "a triangle past the vertices"},
      {R"({"objects": [{"name": "Car", "components": [{"type": "WheelCollider", "radius": "big"}]}]})", "radius",
       "a field of the wrong type"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.why);
    LogMute mute;
    // A new engine for each case, so a scene refused halfway cannot affect the next one.
    Engine engine;
    std::string error;
    EXPECT_FALSE(load_scene_text(engine, c.text, "bad.json", error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Whatever the mistake is, the error must also carry the name the scene was loaded under.
    EXPECT_NE(error.find("bad.json"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace rr
