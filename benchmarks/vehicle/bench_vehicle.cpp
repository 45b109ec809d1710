// ./bench vehicle: 100 buses side by side on a flat street, driven at full throttle with a little
// steering. Measures the cost of their frames (one physics step each: the whole controller step,
// then the physics world, then the controller's frame update) against the bare physics of the
// same bodies and wheels (controllers switched off after set-up, the wheels given fixed drive
// values), in the same run. Also counts heap allocations in the measured frames.
// Last line: "bus-step-overhead: R" (controller over bare; goal at most 1.5).

#include <cstdio>
#include <memory>
#include <string>

#include "common/allocation_counter.h"
#include "common/timing.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_system.h"
#include "platform/scene/scene_file.h"
#include "progress/progress_keys.h"
#include "vehicle/bike_control.h"
#include "vehicle/register_vehicle_components.h"

namespace {

using namespace rr;

constexpr int kBuses = 100;
constexpr float kSpacing = 6.0f;  // m between buses, side by side
constexpr int kSettleFrames = 50;
constexpr int kFramesPerRun = 200;
constexpr int kRepeats = 6;
constexpr float kFrame = 0.02f;  // one physics step per frame

std::string bus_object(int i) {
  const std::string n = "Bus" + std::to_string(i);
  const float x = (static_cast<float>(i) - kBuses / 2.0f) * kSpacing;
  return R"({"name": ")" + n + R"(", "layer": 8, "position": [)" + std::to_string(x) + R"(, 0.56, -1400],
     "components": [
       {"type": "RigidBody", "mass": 2500, "drag": 0.02},
       {"type": "BikeControl", "controlMode": "touch", "activeControl": true,
        "bikeWheels": {"wheels": {"wheelFront": ")" + n + R"(/AxleFront/WheelFront", "wheelBack": ")" + n +
         R"(/AxleBack/WheelBack", "AxleFront": ")" + n + R"(/AxleFront", "AxleBack": ")" + n + R"(/AxleBack"},
                       "setting": {"Radius": 0.45}},
        "bikeLights": {"brakeLights": [")" + n + R"(/BrakeLight"]},
        "bikeSounds": {"IdleEngine": ")" + n + R"(/Idle", "LowEngine": ")" + n + R"(/Low", "HighEngine": ")" + n +
         R"(/High", "lowCrash": ")" + n + R"(/Crash", "nitro": ")" + n + R"(/Nitro", "switchGear": ")" + n + R"(/Gear"},
        "bikeParticles": {"shiftParticle1": ")" + n + R"(/Boost1", "shiftParticle2": ")" + n + R"(/Boost2"},
        "bikeSetting": {"MainBody": ")" + n + R"(/MainBody", "bikeSteer": ")" + n + R"(/MainBody/Steer"}}],
     "children": [
       {"name": "Shell", "layer": 8, "components": [{"type": "BoxCollider", "center": [0, 1.2, 0], "size": [2.5, 2.6, 8.6]}]},
       {"name": "MainBody", "children": [{"name": "Steer"}]},
       {"name": "AxleFront", "position": [0, 0, 3],
        "children": [{"name": "WheelFront", "components": [{"type": "SphereCollider", "enabled": false, "radius": 0.45}]}]},
       {"name": "AxleBack", "position": [0, 0, -3],
        "children": [{"name": "WheelBack", "components": [{"type": "SphereCollider", "enabled": false, "radius": 0.45}]}]},
       {"name": "BrakeLight", "components": [{"type": "Light", "intensity": 0}]},
       {"name": "Idle", "components": [{"type": "AudioSource"}]},
       {"name": "Low", "components": [{"type": "AudioSource"}]},
       {"name": "High", "components": [{"type": "AudioSource"}]},
       {"name": "Crash", "components": [{"type": "AudioSource"}]},
       {"name": "Nitro", "components": [{"type": "AudioSource", "volume": 0}]},
       {"name": "Gear", "components": [{"type": "AudioSource"}]},
       {"name": "Boost1", "components": [{"type": "ParticleEmitter", "rate": 0}]},
       {"name": "Boost2", "components": [{"type": "ParticleEmitter", "rate": 0}]}]})";
}

std::string street_scene() {
  std::string scene = R"({
  "assets": {"collision_mesh": {"Street": {"grid": {"size": [800, 3200], "cells": [16, 64]}}}},
  "objects": [
    {"name": "Street", "tag": "street", "components": [{"type": "MeshCollider", "mesh": "Street"}]})";
  for (int i = 0; i < kBuses; ++i) scene += ",\n    " + bus_object(i);
  scene += "\n  ]\n}";
  return scene;
}

struct Phase {
  double seconds = 1e30;  // best of the repeats, for kFramesPerRun frames
  long long allocations = -1;  // in the best repeat's frames
  float mean_speed = 0;
};

float mean_speed(const std::vector<BikeControl*>& buses) {
  float speed = 0;
  for (BikeControl* bus : buses) speed += 2.7f * glm::length(bus->myRigidbody->velocity());
  return speed / static_cast<float>(buses.size());
}

void run_phase(Engine& engine, const std::vector<BikeControl*>& buses, Phase& phase) {
  const long long before = bench::allocations();
  const double seconds = bench::seconds_of([&] {
    for (int f = 0; f < kFramesPerRun; ++f) engine.run_frame(kFrame);
  });
  const long long allocations = bench::allocations() - before;
  if (seconds < phase.seconds) {
    phase.seconds = seconds;
    phase.allocations = allocations;
    phase.mean_speed = mean_speed(buses);
  }
}

// One world of 100 buses, measured in alternating phases: the controllers driving, then the
// controllers switched off with the wheels keeping the drive values they last got, so the physics
// world does the same work (same bodies, wheels, speeds and contacts) with none of the controller's.
void measure(Phase& with_controllers, Phase& bare) {
  Engine engine;
  PhysicsSystem::of(engine);
  std::string error;
  if (!load_scene_text(engine, street_scene(), "bench_vehicle.json", error)) {
    std::fprintf(stderr, "bench vehicle: %s\n", error.c_str());
    std::exit(1);
  }
  std::vector<BikeControl*> buses = engine.find_objects_of_type<BikeControl>();
  for (size_t i = 0; i < buses.size(); ++i) {
    buses[i]->accelFwd = 0.8f;
    buses[i]->steerAmount = i % 2 ? 0.05f : -0.05f;
  }
  for (int f = 0; f < kSettleFrames; ++f) engine.run_frame(kFrame);
  for (int r = 0; r < kRepeats; ++r) {
    for (BikeControl* bus : buses) bus->set_enabled(true);
    run_phase(engine, buses, with_controllers);
    for (BikeControl* bus : buses) bus->set_enabled(false);
    run_phase(engine, buses, bare);
  }
}

}  // namespace

int main() {
  log::set_console_enabled(false);
  register_vehicle_components();
  SelectionState::StageSelection = 1;
  Phase buses, bare;
  measure(buses, bare);
  const double per_bus_step = 1e6 / (kFramesPerRun * kBuses);
  std::printf("buses: %d, %d frames per phase (one physics step each), best of %d alternating phases\n", kBuses,
              kFramesPerRun, kRepeats);
  std::printf("bare physics:     %7.2f us per bus-step, %5.2f allocations per step, mean speed %.0f\n",
              bare.seconds * per_bus_step, double(bare.allocations) / kFramesPerRun, bare.mean_speed);
  std::printf("with controllers: %7.2f us per bus-step, %5.2f allocations per step, mean speed %.0f\n",
              buses.seconds * per_bus_step, double(buses.allocations) / kFramesPerRun, buses.mean_speed);
  std::printf("controller allocations per step: %.2f\n",
              double(buses.allocations - bare.allocations) / kFramesPerRun);
  std::printf("bus-step-overhead: %.2f\n", buses.seconds / bare.seconds);
  return 0;
}
