// What a player touches or presses in the real level scene does what it shows: every on-screen
// drive button, pressed by a finger through the UI's hit test, moves the bus as its caption says;
// a held slide screeches on one voice; the keys R and E reload the level and switch the light bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "level_world.h"
#include "platform/present/audio/audio_device.h"
#include "platform/present/ui/ui_system.h"
#include "progress/desktop_settings.h"
#include "vehicle/bike_control.h"
#include "vehicle/police_lights.h"

namespace rr::testing {
namespace {

constexpr const char* kPad = "Canvas/GamePlay/DriveButtons/Pad/";

// The level in touch control, run at `fps` frames a second, with fingers on the screen.
class TouchLevel {
 public:
  explicit TouchLevel(float fps = 60.0f, std::unique_ptr<AudioDevice> audio = nullptr, int stage = 1, int bus = 0)
      : frame_(1.0f / fps) {
    DesktopSettings::controls_override() = ControlsChoice::touch;
    world_ = std::make_unique<LevelSceneWorld>(stage, 1, /*with_ui=*/true, bus, /*seed=*/0, std::move(audio));
    DesktopSettings::controls_override().reset();
    run(0.5);  // settle on the springs
  }

  Engine& engine() { return world_->engine; }
  bool loaded() const { return world_->loaded; }
  BikeControl& bus() { return *engine().find_with_tag("Player")->get_component<BikeControl>(); }
  const Transform& bus_pose() { return bus().transform(); }

  void run(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += frame_) engine().run_frame(frame_);
  }

  // A finger down on the button's on-screen centre; the finger id to lift it with. Fails the test
  // when something else lies on top there.
  int put_finger_on(const std::string& button) {
    SceneObject* object = engine().find(kPad + button, true);
    EXPECT_NE(object, nullptr) << button;
    if (!object) return -1;
    const UiWidget& widget = *object->get_component<UiWidget>();
    Vec2 centre{0.0f};
    for (const Vec2& corner : widget.screen_quad().corners()) centre += corner * 0.25f;
    const UiWidget* top = engine().system<UiSystem>()->hit_test(centre);
    bool reached = false;
    for (const SceneObject* o = top ? &top->object() : nullptr; o; o = o->parent()) reached = reached || o == object;
    EXPECT_TRUE(reached) << button << " is covered by " << (top ? top->object().path() : "nothing");
    const int finger = next_finger_++;
    fingers_[finger] = Vec2(centre.x, engine().input().screen_size().y - centre.y);  // input counts from the bottom
    engine().input().touch_down(finger, fingers_[finger]);
    return finger;
  }
  void lift(int finger) { engine().input().touch_up(finger, fingers_[finger]); }
  // Holds the buttons together for `seconds`, then lifts every finger.
  void hold(const std::vector<std::string>& buttons, double seconds) {
    std::vector<int> down;
    for (const std::string& button : buttons) down.push_back(put_finger_on(button));
    run(seconds);
    for (int finger : down) lift(finger);
    run(frame_);
  }

 private:
  float frame_;
  std::unique_ptr<LevelSceneWorld> world_;
  std::map<int, Vec2> fingers_;
  int next_finger_ = 1;
};

// How far the bus went along its own heading at the start, and how far it turned (degrees, + right).
struct Motion {
  float ahead = 0, turned = 0, speed = 0;
};
Motion motion_since(TouchLevel& level, Vec3 start, Vec3 forward, float start_yaw) {
  Motion m;
  m.ahead = glm::dot(level.bus_pose().position() - start, forward);
  m.turned = math::delta_angle(start_yaw, level.bus_pose().euler_angles().y);
  m.speed = level.bus().speed;
  return m;
}

TEST(LevelControls, EveryDriveButtonDoesWhatItShows) {
  for (float fps : {30.0f, 60.0f}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(fps)) + " fps");
    {
      SCOPED_TRACE("BRAKE from rest reverses");
      TouchLevel level(fps);
      ASSERT_TRUE(level.loaded());
      const Vec3 start = level.bus_pose().position(), forward = level.bus_pose().forward();
      level.hold({"Brake"}, 3.0);
      const Motion m = motion_since(level, start, forward, level.bus_pose().euler_angles().y);
      EXPECT_LT(m.ahead, -1.0f) << "the bus went " << m.ahead << " m along its heading";
      EXPECT_EQ(level.bus().currentGear, 0) << "in reverse";
    }
    {
      SCOPED_TRACE("GO pulls away, BRAKE then slows it");
      TouchLevel level(fps);
      const Vec3 start = level.bus_pose().position(), forward = level.bus_pose().forward();
      level.hold({"Accelerate"}, 3.0);
      const Motion going = motion_since(level, start, forward, 0);
      EXPECT_GT(going.ahead, 5.0f);
      EXPECT_GT(going.speed, 10.0f);
      level.hold({"Brake"}, 1.0);
      EXPECT_LT(level.bus().speed, going.speed * 0.7f) << "BRAKE must slow the bus";
      EXPECT_GT(glm::dot(level.bus_pose().position() - start, forward), going.ahead) << "still rolling forward";
    }
  }
  struct Case {
    std::vector<std::string> held_after_go;
    float min_turn, max_turn;  // degrees over the second held, + right
    const char* why;
  };
  const Case cases[] = {
      {{"Accelerate", "Right"}, 5.0f, 90.0f, "> turns right"},
      {{"Accelerate", "Left"}, -90.0f, -5.0f, "< turns left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TouchLevel level;
    level.hold({"Accelerate"}, 2.0);
    const float yaw = level.bus_pose().euler_angles().y;
    level.hold(c.held_after_go, 1.5);
    const float turned = math::delta_angle(yaw, level.bus_pose().euler_angles().y);
    EXPECT_GT(turned, c.min_turn);
    EXPECT_LT(turned, c.max_turn);
  }
  {
    SCOPED_TRACE("STOP holds the hand brake: the bus slows with its rear wheel locked");
    TouchLevel level;
    level.hold({"Accelerate"}, 3.0);
    const float speed = level.bus().speed;
    const int finger = level.put_finger_on("HandBrake");
    level.run(1.0);
    EXPECT_TRUE(level.bus().brake);
    EXPECT_LT(level.bus().speed, speed * 0.8f);
    level.lift(finger);
    level.run(0.1);
    EXPECT_FALSE(level.bus().brake) << "released with the finger";
  }
}

// BOOST with GO held past speed 50 in second gear or higher: the charge drains. The island's open
// ground gives the run-up that the city's blocks do not.
TEST(LevelControls, BoostButtonSpendsTheChargeWhileGoIsHeld) {
  TouchLevel level(60.0f, nullptr, kStageIslandMode);
  const int go = level.put_finger_on("Accelerate");
  for (int i = 0; i < 300 && level.bus().speed <= 55.0f; ++i) level.run(0.05);
  ASSERT_GT(level.bus().speed, 55.0f) << "the bus never got up to boost speed";
  ASSERT_GE(level.bus().currentGear, 2);
  const int boost = level.put_finger_on("Boost");
  level.run(0.5);
  EXPECT_TRUE(level.bus().shifting) << "BOOST held";
  EXPECT_LT(level.bus().powerShift, 95.0f) << "the charge drains";
  level.lift(boost);
  level.run(0.1);
  EXPECT_FALSE(level.bus().shifting) << "released with the finger";
  level.lift(go);
}

// The ten garage buses drive differently: on the island's open ground, with the on-screen pedals,
// the quickest pulls away from rest to speed 40 clearly sooner than the slowest, the best brakes
// stop clearly shorter, and the tightest steering turns clearly more in a second.
TEST(LevelControls, TheTenBusesDriveNoticeablyDifferently) {
  struct Figures {
    float to_40 = 0, stopping = 0, turned = 0;
  };
  std::vector<Figures> all;
  for (int bus = 0; bus < keys::kBusCount; ++bus) {
    SCOPED_TRACE("bus " + std::to_string(bus));
    Figures f;
    {
      TouchLevel level(60.0f, nullptr, kStageIslandMode, bus);
      const int go = level.put_finger_on("Accelerate");
      while (level.bus().speed < 40.0f && f.to_40 < 20.0f) {
        level.run(0.02);
        f.to_40 += 0.02f;
      }
      level.lift(go);
      const int brake = level.put_finger_on("Brake");
      const Vec3 from = level.bus_pose().position();
      for (float t = 0; level.bus().speed > 1.0f && t < 20.0f; t += 0.02f) level.run(0.02);
      f.stopping = glm::length(level.bus_pose().position() - from);
      level.lift(brake);
    }
    {
      TouchLevel level(60.0f, nullptr, kStageIslandMode, bus);
      level.hold({"Accelerate"}, 1.5);
      const float yaw = level.bus_pose().euler_angles().y;
      level.hold({"Accelerate", "Right"}, 1.0);
      f.turned = math::delta_angle(yaw, level.bus_pose().euler_angles().y);
    }
    std::printf("bus %d: 0 to 40 in %.2f s, stops from 40 in %.1f m, turns %.1f degrees in 1 s\n", bus, f.to_40,
                f.stopping, f.turned);
    all.push_back(f);
  }
  auto spread = [&](float Figures::*figure) {
    float lo = all[0].*figure, hi = lo;
    for (const Figures& f : all) lo = std::min(lo, f.*figure), hi = std::max(hi, f.*figure);
    return hi / lo;
  };
  EXPECT_GT(spread(&Figures::to_40), 1.25f) << "pulling away";
  EXPECT_GT(spread(&Figures::stopping), 1.2f) << "braking";
  EXPECT_GT(spread(&Figures::turned), 1.2f) << "steering";
}

// R pressed while a finger holds GO: the reloaded level starts with its pedals up, so the bus waits
// at the start instead of driving off on a press its new buttons never had.
TEST(LevelControls, AReloadWhileGoIsHeldStartsWithThePedalsUp) {
  TouchLevel level;
  const Vec3 start = level.bus_pose().position();
  level.put_finger_on("Accelerate");
  level.run(1.0);
  ASSERT_GT(glm::length(level.bus_pose().position() - start), 1.0f);
  level.engine().input().set_key(Key::R, true);
  level.run(1.0 / 60.0);
  level.engine().input().set_key(Key::R, false);
  level.run(2.0);
  EXPECT_LT(glm::length(level.bus_pose().position() - start), 0.5f) << "the reloaded bus drove off by itself";
}

// Counts how often each clip is started, on top of the headless device.
class CountingAudioDevice final : public AudioDevice {
 public:
  explicit CountingAudioDevice(std::map<std::string, int>& starts) : inner_(make_null_audio_device()), starts_(starts) {}
  bool has_output() const override { return false; }
  std::string describe() const override { return "counting " + inner_->describe(); }
  AudioBufferId upload(const AudioClip& clip) override {
    const AudioBufferId id = inner_->upload(clip);
    clip_names_[id] = clip.name;
    return id;
  }
  AudioVoiceId create_voice() override { return inner_->create_voice(); }
  void destroy_voice(AudioVoiceId voice) override { inner_->destroy_voice(voice); }
  void set_buffer(AudioVoiceId voice, AudioBufferId buffer) override {
    buffers_[voice] = buffer;
    inner_->set_buffer(voice, buffer);
  }
  void set_gain(AudioVoiceId voice, float gain) override { inner_->set_gain(voice, gain); }
  void set_pitch(AudioVoiceId voice, float pitch) override { inner_->set_pitch(voice, pitch); }
  void set_looping(AudioVoiceId voice, bool looping) override { inner_->set_looping(voice, looping); }
  void set_position(AudioVoiceId voice, glm::vec3 position, bool spatial) override {
    inner_->set_position(voice, position, spatial);
  }
  void play(AudioVoiceId voice) override {
    ++starts_[clip_names_[buffers_[voice]]];
    inner_->play(voice);
  }
  void stop(AudioVoiceId voice) override { inner_->stop(voice); }
  bool is_playing(AudioVoiceId voice) const override { return inner_->is_playing(voice); }
  void set_listener(const ListenerPose& pose) override { inner_->set_listener(pose); }
  void set_listener_gain(float gain) override { inner_->set_listener_gain(gain); }
  void advance(double seconds) override { inner_->advance(seconds); }

 private:
  std::unique_ptr<AudioDevice> inner_;
  std::map<std::string, int>& starts_;
  std::map<AudioBufferId, std::string> clip_names_;
  std::map<AudioVoiceId, AudioBufferId> buffers_;
};

TEST(LevelControls, AHeldSlideScreechesOnOneVoice) {
  for (float fps : {30.0f, 60.0f}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(fps)) + " fps");
    std::map<std::string, int> starts;
    TouchLevel level(fps, std::make_unique<CountingAudioDevice>(starts));
    level.hold({"Accelerate"}, 3.0);
    ASSERT_GT(level.bus().speed, 10.0f);
    starts.clear();
    const int finger = level.put_finger_on("HandBrake");
    level.run(1.5);
    EXPECT_GT(level.bus().speed, 1.0f) << "still sliding";
    EXPECT_GE(starts["tyre_screech"], 1) << "the slide screeches";
    EXPECT_LE(starts["tyre_screech"], 2) << "the screech started again and again";
    level.lift(finger);
  }
}

// The desktop's keys reach the level through the input state: R reloads it, E switches the light
// bar of a bus that has one.
TEST(LevelControls, KeysReloadTheLevelAndSwitchThePoliceLights) {
  LevelSceneWorld world(1, 1, /*with_ui=*/true, /*bus=*/5);
  ASSERT_TRUE(world.loaded);
  auto tap = [&](Key key) {
    world.engine.input().set_key(key, true);
    world.engine.run_frame(LevelSceneWorld::kFrame);
    world.engine.input().set_key(key, false);
    world.run(0.1);
  };
  PoliceLights* lights = world.engine.find_with_tag("Player")->get_component_in_children<PoliceLights>(true);
  ASSERT_NE(lights, nullptr) << "the police bus carries a light bar";
  EXPECT_FALSE(lights->activeLight) << "dark at the start";
  tap(Key::E);
  EXPECT_TRUE(lights->activeLight) << "E switched the light bar on";
  tap(Key::E);
  EXPECT_FALSE(lights->activeLight) << "and off again";

  SceneObject* bus = world.engine.find_with_tag("Player");
  const Vec3 start = bus->transform().position();
  world.engine.input().set_axis("Vertical", 1.0f);
  world.run(2.0);
  world.engine.input().set_axis("Vertical", 0.0f);
  ASSERT_GT(glm::length(bus->transform().position() - start), 3.0f);
  const int starts = world.log.count("Transport Levels+++++++++++++");
  tap(Key::R);
  SceneObject* reloaded = world.engine.find_with_tag("Player");
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(world.log.count("Transport Levels+++++++++++++"), starts + 1) << "the level started again";
  EXPECT_LT(glm::length(reloaded->transform().position() - start), 0.5f) << "the bus is back at the start";
}

}  // namespace
}  // namespace rr::testing
