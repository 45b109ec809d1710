#pragma once
// Small worlds for the vehicle tests: a flat street with a grass patch and one bus built from
// scene text (no render or audio assets), and the real test-drive scene, headless.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_system.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/render/presentation.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/ui/ui_system.h"
#include "platform/scene/scene_file.h"
#include "progress/progress_keys.h"
#include "vehicle/bike_camera.h"
#include "vehicle/bike_control.h"
#include "vehicle/register_vehicle_components.h"
#include "vehicle/skidmarks.h"
#include "source_files.h"

namespace rr {

// Reaches the controller's engine-speed sum and drive torque (private run-time state).
struct BikeControlProbe {
  static void set_engine_speed_sum(BikeControl& bike, float sum, int count) {
    bike.rpm_sum_ = sum;
    bike.rpm_count_ = count;
  }
  static float drive_torque(const BikeControl& bike) { return bike.drive_torque_; }
  static void set_drive_torque(BikeControl& bike, float torque) { bike.drive_torque_ = torque; }
};

namespace testing_vehicle {

constexpr float kStep = 0.02f;  // one frame = one physics step at time scale 1

// A bus of 2500 kg on two 0.45 m wheels 6 m apart, origin 0.55 m above the street at rest. Touch
// mode, so tests drive it through the relay fields. The extras join the bikeParticles record, the
// bikeSetting record and the scene's objects (each starting with a comma).
inline std::string bus_scene(const std::string& particles_extra = "", const std::string& setting_extra = "",
                             const std::string& extra_objects = "") {
  return R"({
  "objects": [
    {"name": "Street", "tag": "street", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "size": [400, 1, 400]}]},
    {"name": "Grass", "tag": "grass", "position": [0, -0.5, 400],
     "components": [{"type": "BoxCollider", "size": [400, 1, 400]}]},
    {"name": "Bus", "tag": "Player", "layer": 8, "position": [0, 0.56, 0],
     "components": [
       {"type": "RigidBody", "mass": 2500},
       {"type": "BikeControl", "controlMode": "touch", "activeControl": true,
        "bikeWheels": {"wheels": {"wheelFront": "Bus/AxleFront/WheelFront", "wheelBack": "Bus/AxleBack/WheelBack",
                                  "AxleFront": "Bus/AxleFront", "AxleBack": "Bus/AxleBack"},
                       "setting": {"Radius": 0.45}},
        "bikeLights": {"brakeLights": ["Bus/BrakeLight"]},
        "bikeSounds": {"IdleEngine": "Bus/Idle", "LowEngine": "Bus/Low", "HighEngine": "Bus/High",
                       "lowCrash": "Bus/Crash", "nitro": "Bus/Nitro", "switchGear": "Bus/Gear"},
        "bikeParticles": {"shiftParticle1": "Bus/Boost1", "shiftParticle2": "Bus/Boost2")" +
         particles_extra + R"(},
        "bikeSetting": {"MainBody": "Bus/MainBody", "bikeSteer": "Bus/MainBody/Steer",
                        "bikerMan": "Bus/MainBody/Driver", "cameraSwitchView": ["Bus/ViewA", "Bus/ViewB"])" +
         setting_extra + R"(}}
     ],
     "children": [
       {"name": "Shell", "layer": 8, "components": [{"type": "BoxCollider", "center": [0, 1.2, 0], "size": [2.5, 2.6, 8.6]}]},
       {"name": "MainBody", "children": [{"name": "Steer"}, {"name": "Driver", "position": [0, 1.5, 4]}]},
       {"name": "AxleFront", "position": [0, 0, 3],
        "children": [{"name": "WheelFront", "components": [{"type": "SphereCollider", "enabled": false, "radius": 0.45}]}]},
       {"name": "AxleBack", "position": [0, 0, -3],
        "children": [{"name": "WheelBack", "components": [{"type": "SphereCollider", "enabled": false, "radius": 0.45}]}]},
       {"name": "BrakeLight", "position": [0, 0.7, -4.8], "components": [{"type": "Light", "intensity": 0}]},
       {"name": "Idle", "components": [{"type": "AudioSource"}]},
       {"name": "Low", "components": [{"type": "AudioSource"}]},
       {"name": "High", "components": [{"type": "AudioSource"}]},
       {"name": "Crash", "components": [{"type": "AudioSource"}]},
       {"name": "Nitro", "components": [{"type": "AudioSource", "volume": 0}]},
       {"name": "Gear", "components": [{"type": "AudioSource"}]},
       {"name": "Boost1", "components": [{"type": "ParticleEmitter", "rate": 0}]},
       {"name": "Boost2", "components": [{"type": "ParticleEmitter", "rate": 0}]},
       {"name": "ViewA", "position": [0, 2, 4]},
       {"name": "ViewB", "position": [-6, 3, 0], "rotation": [10, 90, 0]}
     ]})" + extra_objects + R"(
  ],
  "models": [
    {"name": "Dust", "components": [{"type": "ParticleEmitter", "emitting": false}]}
  ]
})";
}

// An engine with the vehicle types registered and a scene loaded from text.
class BusWorld {
 public:
  explicit BusWorld(const std::string& scene = bus_scene(), int stage = 1) {
    register_vehicle_components();
    SelectionState::StageSelection = stage;
    engine_ = std::make_unique<Engine>();
    PhysicsSystem::of(*engine_);
    std::string error;
    loaded_ = load_scene_text(*engine_, scene, "bus_test.json", error);
    EXPECT_TRUE(loaded_) << error;
    if (loaded_) {
      bus_ = engine_->find("Bus")->get_component<BikeControl>();
      body_ = engine_->find("Bus")->get_component<RigidBody>();
    }
  }
  Engine& engine() { return *engine_; }
  BikeControl& bus() { return *bus_; }
  RigidBody& body() { return *body_; }
  SceneObject& object(const char* path) { return *engine_->find(path, true); }
  void frames(int count, float dt = kStep) {
    for (int i = 0; i < count; ++i) engine_->run_frame(dt);
  }
  // The first physics step sees no ground yet (the wheels join the physics world in it), so the
  // bus takes it as airborne and halves the time scale for one step; this runs past that.
  void settle() { frames(3); }
  // Seconds of game time at time scale 1.
  void seconds(float s) { frames(static_cast<int>(std::lround(s / kStep))); }

 private:
  std::unique_ptr<Engine> engine_;
  BikeControl* bus_ = nullptr;
  RigidBody* body_ = nullptr;
  bool loaded_ = false;
};

using testing::source_dir;

// The real test-drive scene with the headless backends a game run has.
class TestDrive {
 public:
  TestDrive() {
    register_vehicle_components();
    register_render_asset_kinds();
    register_scene_settings();
    SelectionState::StageSelection = 1;
    engine_ = std::make_unique<Engine>();
    PresentationOptions options;
    options.headless = true;
    engine_->add_system(Presentation::create(*engine_, options));
    PhysicsSystem::of(*engine_);
    UiOptions ui;
    ui.draw = false;
    engine_->add_system(std::make_unique<UiSystem>(ui));
    engine_->add_system(std::make_unique<AudioSystem>(*engine_, true));
    const std::string path = source_dir() + "/assets/scenes/testdrive.json";
    engine_->scenes().add_named("testdrive", std::make_shared<SceneFileSource>(path, "assets/scenes/testdrive.json"));
    loaded_ = engine_->scenes().load_now(std::string_view("testdrive"));
    EXPECT_TRUE(loaded_) << "assets/scenes/testdrive.json did not load";
    if (loaded_) {
      bus_ = engine_->find("Bus")->get_component<BikeControl>();
      body_ = engine_->find("Bus")->get_component<RigidBody>();
    }
  }
  bool loaded() const { return loaded_; }
  Engine& engine() { return *engine_; }
  BikeControl& bus() { return *bus_; }
  RigidBody& body() { return *body_; }
  InputState& input() { return engine_->input(); }
  void frame() { engine_->run_frame(kStep); }

 private:
  std::unique_ptr<Engine> engine_;
  BikeControl* bus_ = nullptr;
  RigidBody* body_ = nullptr;
  bool loaded_ = false;
};

}  // namespace testing_vehicle
}  // namespace rr
