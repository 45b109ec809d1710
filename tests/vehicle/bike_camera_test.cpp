// The chase camera: finding the bus, the view ring, the line of sight, field of view, readouts,
// the upright reset, the heading smoothing and the touch relay; RearLookAt.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/present/render/render_components.h"
#include "platform/present/ui/widgets.h"
#include "vehicle_fixture.h"

namespace rr {
namespace {

using testing_vehicle::BusWorld;
using testing_vehicle::bus_scene;

// The text begins with a comma because it is appended behind the objects already in the scene. A
// lineOfSightMask of 1 has only bit 0 set, so only layer 0 can block the view. The BikeUI entries
// are object paths, so the HUD names here must match them.
const char* kCamera = R"(,
    {"name": "Camera", "position": [0, 3, -8],
     "components": [{"type": "Camera"},
                    {"type": "BikeCamera", "lineOfSightMask": 1,
                     "BikeUI": {"tachometerNeedle": "HUD/Needle", "barShiftGUI": "HUD/Bar",
                                "speedText": "HUD/Speed", "GearText": "HUD/Gear"}}]},
    {"name": "HUD", "children": [
       {"name": "Needle", "components": [{"type": "UiImage"}]},
       {"name": "Bar", "components": [{"type": "UiImage"}]},
       {"name": "Speed", "components": [{"type": "UiText"}]},
       {"name": "Gear", "components": [{"type": "UiText"}]}]})";

// A BusWorld with the chase camera and its HUD added. The constructor runs one frame before
// handing out the camera, so tests start with the bus already found. The camera pointer does not
// own anything: the engine keeps the component, and the pointer is valid only as long as this
// world.
struct CameraWorld : BusWorld {
  explicit CameraWorld(const std::string& setting_extra = "") : BusWorld(bus_scene("", setting_extra, kCamera)) {
    frames(1);  // the camera starts and finds the bus
    camera = engine().find("Camera")->get_component<BikeCamera>();
  }
  BikeCamera* camera = nullptr;
  UiText& text(const char* name) { return *engine().find(name)->get_component<UiText>(); }
};

TEST(BikeCamera, FindsThePlayersBusAtStart) {
  CameraWorld world;
  BikeCamera& cam = *world.camera;
  EXPECT_EQ(cam.target.get(), &world.bus().object());
  EXPECT_EQ(cam.bikeScript.get(), &world.bus());
  EXPECT_EQ(cam.myRigidbody.get(), &world.body());
  // The scene has two fixed views. Together with the chase view, number 0, they make the ring of
  // three that the C key steps through.
  ASSERT_EQ(cam.cameraSwitchView.size(), 2u);
  EXPECT_EQ(cam.BikerMan.get(), world.engine().find("Bus/MainBody/Driver"));
}

TEST(BikeCamera, WithoutAPlayerStartChangesNothingAndFramesDoNothing) {
  LogMute quiet;
  std::string scene = bus_scene("", "", kCamera);
  // The camera finds its bus by the Player tag, so renaming the tag hides the bus while it stays
  // in the scene. The count 15 is the length of the replaced text and must follow it if the
  // wording changes.
  scene.replace(scene.find(R"("tag": "Player")"), 15, R"("tag": "Bus")");
  BusWorld world(scene);
  GameObject& camera = *world.engine().find("Camera");
  const Vec3 before = camera.transform().position();
  world.frames(3);
  EXPECT_FALSE(camera.get_component<BikeCamera>()->target);
  EXPECT_EQ(camera.transform().position(), before);
  // Frames without a target do nothing, but a relay call raises an error, so a wrongly wired
  // button is noticed. The bus itself must be left untouched.
  EXPECT_THROW(camera.get_component<BikeCamera>()->BikeAccelForward(1), SceneError) << "the relay has no bus";
  EXPECT_FLOAT_EQ(world.bus().accelFwd, 0.0f);
}

TEST(BikeCamera, ViewsFormARing) {
  CameraWorld world;
  BikeCamera& cam = *world.camera;
  // The third press wraps from 2 back to 0, and the fourth ends on view 1, the first fixed view.
  // The position check after the loop depends on ending there.
  const int expected[] = {1, 2, 0, 1};
  for (int view : expected) {
    // One frame with the key down and one with it up make each pass a single key press, which
    // moves the ring by one. The release frame must not move it again.
    world.engine().input().set_key(Key::C, true);
    world.frames(1);
    world.engine().input().set_key(Key::C, false);
    world.frames(1);
    EXPECT_EQ(cam.Switch, view);
  }
  // A fixed view: the position jumps there, the rotation follows.
  const Transform& view = world.engine().find("Bus/ViewA")->transform();
  EXPECT_NEAR(glm::length(cam.transform().position() - view.position()), 0.0f, 1e-3f);
}

TEST(BikeCamera, LineOfSight) {
  struct Case {
    int wall_layer;
    float distance;
    const char* why;
  };
  const Case cases[] = {
      {0, 3, "a wall 3 behind the pivot on a blocking layer"},
      {4, 5, "the same wall on a layer outside the mask"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CameraWorld world;
    GameObject& wall = world.engine().create_object("Wall");
    wall.layer = c.wall_layer;
    // The wall is 1 thick around z -20.5, so its near face lies at -20. Looking from z -17 along
    // -z that is 3 away. On layer 4, outside the mask, it is ignored and the full camera distance
    // of 5 comes back.
    wall.transform().set_position({0, 0, -20.5f});
    wall.add_component<BoxCollider>().size = {10, 10, 1};
    EXPECT_NEAR(world.camera->AdjustLineOfSight({0, 1, -17}, {0, 0, -1}), c.distance, 1e-3f);
  }
}

TEST(BikeCamera, FieldOfViewWidensWithSpeed) {
  struct Case {
    float speed, fov;
  };
  // The points fit 60 plus a tenth of the speed with a ceiling of 90: 150 gives 75, and 400 would
  // give 100 but is held at 90.
  const Case cases[] = {{0, 60}, {150, 75}, {400, 90}};
  for (const Case& c : cases) {
    CameraWorld world;
    world.bus().speed = c.speed;
    // The camera is updated directly because a world frame would also run the bus, which could
    // replace the speed set here.
    world.camera->on_frame();
    EXPECT_FLOAT_EQ(world.camera->get_component<Camera>()->fieldOfView, c.fov) << "speed " << c.speed;
  }
}

TEST(BikeCamera, GearReadout) {
  const Color green{0, 1, 0, 1}, red{1, 0, 0, 1}, white{1, 1, 1, 1};
  struct Case {
    bool automatic, neutral;
    int gear;
    float speed;
    const char* text;
    Color colour;
    const char* why;
  };
  // With the automatic gearbox a speed of 0.5 shows N whatever the gear, while the manual one
  // shows N only when its neutral flag is set, so gear 4 at rest still reads 4. Gear 0 is reverse
  // and shows as R.
  const Case cases[] = {
      {true, false, 0, 3, "R", red, "automatic, reverse, moving backward"},
      {true, false, 0, 0.5f, "N", white, "automatic at rest"},
      {true, false, 3, 0.5f, "N", white, "at rest whatever the gear"},
      {true, false, 2, 40, "2", green, "automatic in second"},
      {false, true, 0, 80, "N", white, "manual neutral at any speed"},
      {false, false, 0, 0, "R", red, "manual reverse"},
      {false, false, 4, 0, "4", green, "manual forward gear at rest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CameraWorld world;
    BikeControl& bus = world.bus();
    bus.bikeSetting.automaticGear = c.automatic;
    bus.NeutralGear = c.neutral;
    bus.currentGear = c.gear;
    bus.speed = c.speed;
    world.camera->ShowBikeUI();
    EXPECT_EQ(world.text("HUD/Gear").text, c.text);
    EXPECT_EQ(world.text("HUD/Gear").color, c.colour);
    // gearst holds the gear number itself, even where the text shows N or R instead.
    EXPECT_EQ(world.camera->gearst, c.gear);
  }
}

TEST(BikeCamera, SpeedNeedleAndBoostBar) {
  CameraWorld world;
  BikeControl& bus = world.bus();
  // The bus's own figure and the body's velocity both truncate to 87 here, so this first reading
  // cannot tell which one is shown. The second velocity does: 3 and 4 combine to 5 m/s, or 18
  // km/h, while bus.speed stays at 87.9.
  bus.speed = 87.9f;
  world.body().set_velocity({0.0f, 0.0f, 24.4f});  // 87.84 km/h
  bus.motorRPM = 700;
  bus.powerShift = 50;
  world.camera->ShowBikeUI();
  EXPECT_EQ(world.text("HUD/Speed").text, "87") << "km/h of the body's velocity, truncated";
  world.body().set_velocity({3.0f, -4.0f, 0.0f});  // 5 m/s: 18 km/h whatever the bus's own figure
  world.camera->ShowBikeUI();
  EXPECT_EQ(world.text("HUD/Speed").text, "18");
  // The needle's transform turns by the opposite of thisAngle, so -140 reads back as +140 about z.
  EXPECT_FLOAT_EQ(world.camera->thisAngle, -140.0f);
  EXPECT_NEAR(world.engine().find("HUD/Needle")->transform().euler_angles().z, 140.0f, 1e-3f);
  // The bar is scaled by the charge as a share of 100, so 50 gives half its width.
  EXPECT_FLOAT_EQ(world.engine().find("HUD/Bar")->transform().local_scale().x, 0.5f);
  bus.motorRPM = 9000;
  world.camera->ShowBikeUI();
  EXPECT_FLOAT_EQ(world.camera->thisAngle, 90.0f) << "the needle stops at the end of the dial";
}

TEST(BikeCamera, UprightResetCoolsDownForTwoSeconds) {
  CameraWorld world;
  BikeCamera& cam = *world.camera;
  // The lift puts the bus in the air (half time): count game seconds, as the cool-down does.
  auto game_seconds = [&](double s) {
    // The small margin keeps rounding in the summed clock from adding a whole extra frame. The
    // loop watches the clock instead of counting frames because the time scale changes while the
    // bus is in the air.
    const double until = world.engine().clock().time() + s - 1e-6;
    while (world.engine().clock().time() < until) world.frames(1);
  };
  world.settle();
  world.bus().transform().set_rotation(math::euler(0, 0, 60));
  world.frames(1);
  cam.RestBike();
  EXPECT_FLOAT_EQ(cam.restTime, 2.0f);
  game_seconds(1.0);
  // The running value is stored so that the blocked reset can be compared with it exactly. If the
  // second call were accepted, restTime would jump back to 2.
  const float cooling = cam.restTime;
  EXPECT_NEAR(cooling, 1.0f, 0.05f);
  cam.RestBike();
  EXPECT_FLOAT_EQ(cam.restTime, cooling) << "a second reset 1 s later does nothing";
  // Together with the first second this makes 2.05 s, just past the cool-down. The timer must stop
  // at 0 and not go negative.
  game_seconds(1.05);
  EXPECT_FLOAT_EQ(cam.restTime, 0.0f);
  world.engine().input().set_key(Key::G, true);
  world.frames(1);
  // The key is handled before the timer counts down in the same frame, so one frame's time is
  // already gone from the 2 s.
  EXPECT_FLOAT_EQ(cam.restTime, 2.0f - world.engine().clock().delta_time()) << "G resets once ready";
}

TEST(BikeCamera, ResetLiftsTheBusAndTurnsItToTheCameraHeading) {
  CameraWorld world;
  BikeCamera& cam = *world.camera;
  world.settle();
  // The camera is turned 90 degrees away from the bus and pitched down by 20. Only the heading may
  // carry over to the bus.
  cam.transform().set_rotation(math::euler(20, 90, 0));
  cam.RestBike();
  float before = world.body().velocity().y;
  world.bus().on_physics_step();
  PhysicsSystem::of(world.engine()).on_physics_step(world.engine(), testing_vehicle::kStep);
  // The lift of 500000 on a mass of 2500 is 200 m/s². The factor 0.8 lowers the bar to 160, which
  // leaves room for gravity and the other forces of the same step.
  EXPECT_GT(world.body().velocity().y - before, 500000.0f / 2500.0f * testing_vehicle::kStep * 0.8f)
      << "one physics step of the lift";
  EXPECT_NEAR(world.bus().transform().euler_angles().y, 90.0f, 1.0f);
}

TEST(BikeCamera, HeadingTakesTheShortArc) {
  CameraWorld world;
  BikeCamera& cam = *world.camera;
  world.bus().crash = false;
  // From 350 to 10 is 20 degrees going up through 0 but 340 going down. Smoothing the plain
  // numbers would take the long way round.
  cam.transform().set_rotation(math::euler(20, 350, 0));
  // The smoothing keeps a turning speed between frames. It is cleared so that the first frame
  // starts from rest and its movement does not depend on the start-up frame.
  cam.yVelocity = 0;
  world.bus().transform().set_rotation(math::euler(0, 10, 0));
  float before = cam.transform().euler_angles().y;
  cam.on_frame();
  float after = cam.transform().euler_angles().y;
  float moved = math::delta_angle(before, after);
  EXPECT_GT(moved, 0.0f) << "turns up through 0, not back through 340";
  // One frame must cover only part of the 20 degrees; reaching the bus's heading at once would
  // mean no smoothing.
  EXPECT_LT(moved, 20.0f);
  EXPECT_NEAR(cam.transform().euler_angles().x, 20.0f, 1e-3f) << "pitch fixed at Angle";
  // Only the camera is updated here, so the bus stands still and the heading settles on a fixed
  // target of 10.
  for (int i = 0; i < 200; ++i) cam.on_frame();
  EXPECT_NEAR(math::delta_angle(cam.transform().euler_angles().y, 10.0f), 0.0f, 0.5f);
  // Chase placement: behind and above the pivot, `distance` away.
  const Vec3 pivot = world.bus().transform().position() + Vec3(0, 1, 0);
  // Nothing blocks the view in this scene, so the camera sits at the full distance of 5 from a
  // point 1 above the bus.
  EXPECT_NEAR(glm::length(cam.transform().position() - pivot), 5.0f, 1e-3f);
}

TEST(BikeCamera, CrashLooksAtTheRider) {
  CameraWorld world;
  BikeCamera& cam = *world.camera;
  world.bus().crash = true;
  // In a crash the camera stops following and only turns, so its position must stay exactly equal.
  // A dot product of 1 between its forward direction and the line to the rider means that it looks
  // straight at them.
  const Vec3 position = cam.transform().position();
  cam.on_frame();
  EXPECT_EQ(cam.transform().position(), position) << "keeps its place";
  Vec3 to_rider = glm::normalize(world.engine().find("Bus/MainBody/Driver")->transform().position() - position);
  EXPECT_NEAR(glm::dot(cam.transform().forward(), to_rider), 1.0f, 1e-4f);
}

TEST(BikeCamera, TouchRelayWritesTheFollowedBus) {
  CameraWorld world;
  BikeCamera& cam = *world.camera;
  const ComponentType& type = cam.type();
  // Operations are looked up by their registered names, as scene bindings do, so this also pins
  // the names and argument types that buttons depend on. Renaming one would break the lookup even
  // if the method still worked.
  auto call = [&](const char* name, OperationArgument argument) { type.find_operation(name)->invoke(cam, argument); };
  call("BikeAccelForward", 0.8f);
  call("BikeAccelBack", -1.0f);
  call("BikeSteer", -0.5f);
  call("BikeHandBrake", true);
  call("BikeShift", true);
  BikeControl& bus = world.bus();
  EXPECT_FLOAT_EQ(bus.accelFwd, 0.8f);
  EXPECT_FLOAT_EQ(bus.accelBack, -1.0f);
  EXPECT_FLOAT_EQ(bus.steerAmount, -0.5f);
  EXPECT_TRUE(bus.brake);
  EXPECT_TRUE(bus.shift);
  call("PoliceLightSwitch", {});  // no police lights on this bus: nothing changes
  EXPECT_EQ(cam.PLValue, 0);
}

TEST(BikeCamera, OnScreenButtonsDriveATouchBusThroughTheRelay) {
  CameraWorld world;
  world.settle();
  UiButton& forward = world.engine().create_object("Forward").add_component<UiButton>();
  // The binding holds plain text: component and operation are names, and the argument "1" is
  // converted to the number the operation takes. The release binding copies it and changes only
  // the argument, so both reach the same relay.
  UiBinding press;
  press.target = *world.engine().find("Camera");
  press.component = "BikeCamera";
  press.operation = "BikeAccelForward";
  press.argument = "1";
  forward.onPress.push_back(press);
  UiBinding release = press;
  release.argument = "0";
  forward.onRelease.push_back(release);

  // The press list is run directly, without simulating a touch. The throttle then has to stay on
  // for the full two seconds from this one call, because the value holds until the release list
  // writes 0.
  forward.run(forward.onPress, "onPress");
  world.seconds(2.0f);
  EXPECT_GT(world.bus().speed, 5.0f) << "held: the bus pulls away";
  EXPECT_EQ(world.bus().currentGear, 1);
  forward.run(forward.onRelease, "onRelease");
  world.frames(1);
  EXPECT_FLOAT_EQ(world.bus().accel, 0.0f) << "released: no throttle";
}

TEST(RearLookAt, FacesAwayFromItsTarget) {
  BusWorld world;
  GameObject& parent = world.engine().create_object("Rig");
  GameObject& target = world.engine().create_object("Target", &parent);
  GameObject& looker = world.engine().create_object("Mirror", &parent);
  target.transform().set_local_position({0, 0, 0});
  // Seen from the target at the origin, the looker stands at +z, so facing away means looking
  // along +z.
  looker.transform().set_local_position({0, 0, 2});
  auto& rear = looker.add_component<RearLookAt>();
  rear.target = target;
  world.frames(1);
  EXPECT_NEAR(glm::dot(looker.transform().forward(), Vec3(0, 0, 1)), 1.0f, 1e-5f);
  // The offset is added to the line from target to looker: (0, 0, 2) plus (4, 0, -2) is (4, 0, 0),
  // which points along +x.
  rear.position = {4, 0, -2};
  world.frames(1);
  EXPECT_NEAR(glm::dot(looker.transform().forward(), Vec3(1, 0, 0)), 1.0f, 1e-5f) << "the offset shifts the line";
}

}  // namespace
}  // namespace rr
