// The bus's own sounds in the real level scene, where the player meets them: the horn on the H
// key and on the HUD's horn button, the air brakes letting go when the bus comes to rest after
// braking, the doors at a pick-up and a drop, and the city around it. At more than one frame rate.
#include <gtest/gtest.h>

#include <string>

#include "level_world.h"
#include "play/car_collision.h"
#include "progress/desktop_settings.h"
#include "vehicle/bike_control.h"
#include "vehicle/bus_sounds.h"
#include "vehicle/touch_controls.h"

namespace rr::testing {
namespace {

constexpr int kBus = 0;

struct FrameRate {
  float dt;
  const char* why;
};
const FrameRate kRates[] = {{1.0f / 30, "30 fps"}, {1.0f / 60, "60 fps"}, {1.0f / 144, "144 fps"}};

SceneObject& bus(LevelSceneWorld& w) { return w.object("Buses/Bus" + std::to_string(kBus)); }
AudioSource& sound(LevelSceneWorld& w, const std::string& name) {
  AudioSource* source = w.object("Buses/Bus" + std::to_string(kBus) + "/Sounds/" + name).get_component<AudioSource>();
  if (!source) throw SceneError("no AudioSource on " + name);
  return *source;
}
void run_at(LevelSceneWorld& w, double seconds, float dt) {
  for (double t = 0; t < seconds - 1e-9; t += dt) w.engine.run_frame(dt);
}

TEST(BusSounds, HornKeyPlaysTheHornWhileHeld) {
  for (const FrameRate& rate : kRates) {
    SCOPED_TRACE(rate.why);
    LevelSceneWorld w(1, 1, false, kBus);
    ASSERT_TRUE(w.loaded) << w.first_error();
    run_at(w, 0.5, rate.dt);
    AudioSource& horn = sound(w, "Horn");
    EXPECT_FALSE(horn.isPlaying());
    w.engine.input().set_key(Key::H, true);
    run_at(w, 0.5, rate.dt);
    EXPECT_TRUE(horn.isPlaying());
    EXPECT_TRUE(horn.loop) << "it sounds as long as the key is held";
    run_at(w, 1.0, rate.dt);
    EXPECT_TRUE(horn.isPlaying()) << "still held";
    w.engine.input().set_key(Key::H, false);
    run_at(w, 0.1, rate.dt);
    EXPECT_FALSE(horn.isPlaying());
    EXPECT_FALSE(sound(w, "AirBrake").isPlaying()) << "a bus at rest that never moved lets no air go";
  }
}

// The HUD's horn button enters where the pedals and the boost do: the on-screen horn control of
// the input state, set through the chase camera's touch relay. The key's axis is left alone.
TEST(BusSounds, HudHornButtonPlaysTheHornThroughTheOnScreenHornControl) {
  for (const FrameRate& rate : kRates) {
    SCOPED_TRACE(rate.why);
    DesktopSettings::current() = {};
    DesktopSettings::current().controls = ControlsChoice::touch;  // the drive pad shows
    LevelSceneWorld w(1, 1, /*with_ui=*/true, kBus);
    DesktopSettings::current() = {};
    ASSERT_TRUE(w.loaded) << w.first_error();
    run_at(w, 0.2, rate.dt);
    UiSystem& ui = *w.engine.system<UiSystem>();
    SceneObject& button = w.object("Canvas/GamePlay/DriveButtons/Pad/Horn");
    ASSERT_TRUE(button.active_in_hierarchy());
    const auto corners = button.get_component<UiWidget>()->screen_quad().corners();
    const Vec2 centre = (corners[0] + corners[2]) * 0.5f;
    ASSERT_EQ(ui.hit_test(centre), button.get_component<UiWidget>()) << "nothing covers the horn button";
    ui.pointer_down(0, centre);
    run_at(w, 0.3, rate.dt);
    EXPECT_FLOAT_EQ(w.engine.input().control(touch_controls::kHorn), 1.0f);
    EXPECT_FLOAT_EQ(w.engine.input().axis_raw("Horn"), 0.0f) << "the button does not pose as the key";
    EXPECT_TRUE(sound(w, "Horn").isPlaying());
    ui.pointer_up(0, centre);
    run_at(w, 0.1, rate.dt);
    EXPECT_FLOAT_EQ(w.engine.input().control(touch_controls::kHorn), 0.0f);
    EXPECT_FALSE(sound(w, "Horn").isPlaying());
  }
}

TEST(BusSounds, AirBrakesHissWhenTheBusComesToRestAfterBraking) {
  for (const FrameRate& rate : kRates) {
    SCOPED_TRACE(rate.why);
    LevelSceneWorld w(1, 1, false, kBus);
    ASSERT_TRUE(w.loaded) << w.first_error();
    const BikeControl& control = *bus(w).get_component<BikeControl>();
    AudioSource& hiss = sound(w, "AirBrake");
    run_at(w, 0.5, rate.dt);
    w.engine.input().set_key(Key::W, true);
    bool hissed_while_driving = false;
    for (double t = 0; t < 3.0; t += rate.dt) {
      w.engine.run_frame(rate.dt);
      hissed_while_driving |= hiss.isPlaying();
    }
    w.engine.input().set_key(Key::W, false);
    EXPECT_FALSE(hissed_while_driving);
    ASSERT_GT(control.speed, 2 * BusSounds::kMovingSpeed) << "the bus got going";

    w.engine.input().set_key(Key::S, true);  // the pedal against the way it rolls: the brakes
    double hissed_at_speed = -1;
    for (double t = 0; t < 10.0 && hissed_at_speed < 0; t += rate.dt) {
      w.engine.run_frame(rate.dt);
      if (hiss.isPlaying()) hissed_at_speed = control.speed;
    }
    w.engine.input().set_key(Key::S, false);
    ASSERT_GE(hissed_at_speed, 0) << "no hiss when the bus stopped";
    EXPECT_LT(hissed_at_speed, BusSounds::kRestSpeed) << "at rest, not while still braking hard";
  }
}

TEST(BusSounds, DoorsSoundAtAPickUpAndADrop) {
  LevelSceneWorld w(1, 1, false, kBus);
  ASSERT_TRUE(w.loaded) << w.first_error();
  w.run(0.2);
  CarCollision& rules = *bus(w).get_component<CarCollision>();
  AudioSource& door = sound(w, "Door");
  EXPECT_FALSE(door.isPlaying());

  SceneObject& pick = *rules.pickUpBoxes.at(static_cast<size_t>(rules.index)).get();
  Contact contact;
  contact.other_object = &pick;
  contact.other_collider = pick.get_component<Collider>();
  rules.on_contact_begin(contact);  // what the physics reports when the bus bumps the box
  EXPECT_TRUE(door.isPlaying()) << "doors open for the cargo at the pick-up";

  w.run(1.5);
  ASSERT_FALSE(door.isPlaying());
  SceneObject& drop = *rules.dropBoxes.at(static_cast<size_t>(rules.index)).get();
  rules.on_trigger_enter(*drop.get_component<Collider>());  // the bus drives into the drop point
  EXPECT_TRUE(door.isPlaying()) << "and again at the drop";
}

TEST(BusSounds, TheCityIsHeardInEveryMode) {
  for (int stage : {1, 20, 30}) {
    SCOPED_TRACE(stage);
    LevelSceneWorld w(stage, 1, false, kBus);
    ASSERT_TRUE(w.loaded) << w.first_error();
    w.run(0.2);
    AudioSource& ambience = *w.object("Sounds/Ambience").get_component<AudioSource>();
    EXPECT_TRUE(ambience.isPlaying());
    EXPECT_TRUE(ambience.loop);
    EXPECT_LT(ambience.volume, 0.5f) << "low, under the engine";
  }
}

}  // namespace
}  // namespace rr::testing
