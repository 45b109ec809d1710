#pragma once
// TrafficCar: the driver of one AI traffic car. The car is a rigid body on four wheel colliders;
// the driver never moves it directly but writes drive torque, brake torque and steering angle on
// the wheels, so it meets the bus and other cars only through the physics world.
//
// Every 0.02 s (a repeating call, not the physics step) `MoveCar` steers toward the target node,
// advances nodes and lanes (`VerificaPoints`), probes 6 m ahead on every sixth tick
// (`FixedRaycasts`), keeps below `limitSpeed` and removes the car after more than 60 s below
// 1 km/h. The torques it writes act from the next physics step on.
//
// Units: metres, seconds, degrees (+steer turns right); `speed` and `limitSpeed` in km/h
// (m/s × 3.6); torques in N·m.
//
// Decisions kept here:
//  - The wheel models follow the wheel colliders only in a run that draws frames; headless (tests,
//    benchmarks, recordings) they stay where they are, which nothing but the picture reads.
//  - Stand-still time grows by the tick's own 0.02 s, so 60 s of standing is 60 s of game time
//    however the frames fall (the frame time would count a tick twice or not at all).
//  - A lane end whose successor list is empty (or names only lanes that are gone) keeps the last
//    node as the target and brakes to a stand; the stuck watch then removes the car. The warning
//    names the lane and the place once per car.
//  - Removal by the stuck watch writes one info line with the car, the place and the cause.
//  - The car's body may rest (RigidBody::mayRest): standing braked at a light or in a queue, it
//    sleeps in the physics world until its brake no longer outweighs its drive (the probe saw the
//    way clear), something touches it or its ground changes. Its tick runs on unchanged.
//  - The probe keeps the static colliders around it between casts (physics_world.h, RayCache).
//  - The probe skips trigger volumes and the car's own colliders (a self-hit would brake it for
//    ever): it casts on from just past such a hit.
//  - Far driving. A car spawned by a TrafficSystem that finds itself more than kOutOfSight from
//    every camera (traffic_system.h, InSight; beyond the fog of every lighting preset) leaves its
//    wheels and the physics world: its body, hull and wheel colliders are switched off, and the
//    tick places it straight toward its target node at its own speed, which grows by kFarAcceleration up to
//    `limitSpeed` and falls by kFarDeceleration while the probe (unchanged, every sixth tick) or a
//    dead end brakes it. Nodes, lanes, successors, the stuck watch and the probe work as on
//    wheels, so far cars still queue at red and behind each other, and the traffic the bus meets
//    has kept moving all over the city; but they cost the physics world nothing. The spawner
//    keeps their footprints in their stead: every car's probe looks for far cars there too, and a
//    far car whose next place would overlap a far car ahead of it stands instead.
//    Within kBackInSight of a camera the car takes its wheels again, moving on at its far speed.
//    Sight is looked at every kSightEveryTicks ticks. A car without a spawner (or a scene without
//    a camera that is on) always drives on wheels.

#include <array>
#include <vector>

#include "extras/vehicle_lamps.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/handle.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/wheel_collider.h"
#include "platform/present/render/render_components.h"
#include "traffic/traffic_system.h"

namespace rr {

class KivoWaypointsContainer;

struct CarSetting {
  ObjectRef carSteer;           // optional steering-wheel model
  float springs = 25000.0f;     // N/m, authoring range 10000–60000
  float dampers = 1500.0f;      // N·s/m, 1000–6000
  float carPower = 120.0f;      // 60–200; drive torque at standstill is carPower × 30
  float brakePower = 8.0f;      // 5–10; wheel brake torque = brake × brakePower
  float limitSpeed = 25.0f;     // km/h, 20–30
  float maxSteerAngle = 40.0f;  // degrees, 30–72

  void fields(FieldVisitor& v) {
    v("carSteer", carSteer);
    v("springs", springs);
    v("dampers", dampers);
    v("carPower", carPower);
    v("brakePower", brakePower);
    v("limitSpeed", limitSpeed);
    v("maxSteerAngle", maxSteerAngle);
  }
};

struct CarWheelsTransform {
  ObjectRef frontRight, frontLeft, backRight, backLeft;
  ObjectRef backRight2, backLeft2;  // optional second rear axle: both or neither

  void fields(FieldVisitor& v) {
    v("frontRight", frontRight);
    v("frontLeft", frontLeft);
    v("backRight", backRight);
    v("backLeft", backLeft);
    v("backRight2", backRight2);
    v("backLeft2", backLeft2);
  }
};

class TrafficCar : public Component {
 public:
  static constexpr float kTick = 0.02f;  // s between driving ticks
  static constexpr int kProbeEveryTicks = 6;
  static constexpr float kProbeLength = 6.0f;       // m
  // The stretch behind "RayC", inside the car's own body, that a second cast checks when the probe
  // met nothing: a box that already holds "RayC" is not seen by a cast starting there.
  static constexpr float kProbeStartCheck = 0.5f;   // m
  static constexpr float kAdvanceDistance = 5.0f;   // m: closer than this, the next node
  static constexpr float kStandStillSpeed = 1.0f;   // km/h
  static constexpr float kStandStillLimit = 60.0f;  // s
  static constexpr float kDeadEndBrake = 6000.0f;   // brake demand at a lane end without successors
  // Far driving (see the file comment).
  static constexpr float kOutOfSight = 420.0f;      // m across the ground from the nearest camera
  static constexpr float kBackInSight = 400.0f;     // m
  static constexpr int kSightEveryTicks = 10;
  static constexpr float kFarAcceleration = 3.0f;   // m/s²
  static constexpr float kFarDeceleration = 8.0f;   // m/s²

  // Scene-authored (the car model).
  ObjectRef path;                  // the lane handed over by the spawner
  std::array<ObjectRef, 4> wheel;  // front right, front left, back right, back left
  std::array<Ref<WheelCollider>, 4> wCollider;
  CarWheelsTransform wheelsTransforms;
  CarSetting carSetting;
  Ref<RigidBody> myRigidbody;
  ObjectRef mRayC;
  Ref<MeshRenderer> tailLamps;  // optional: brightened while the car brakes
  Ref<VehicleLamps> lamps;      // optional: headlights after dark, tail glows that show braking

  // Run-time state.
  Ref<TrafficSystem> spawner;  // set by the spawner: whose cameras tell what is out of sight
  ObjectRef atualWay;
  KivoWaypointsContainer* atualWayScript = nullptr;  // valid while atualWay lives
  std::vector<ObjectRef> nodes;
  int countWays = 0;
  int currentNode = 0;
  float distance = 0.0f;
  Vec3 relativeVector{0.0f};
  float steer = 0.0f;
  float speed = 0.0f;
  float brake = 0.0f;
  float motorTorque = 0.0f;
  float timeStoped = 0.0f;
  float iRC = 0.0f;
  Vec3 shiftCentre{0.0f, -0.05f, 0.0f};  // not authored: every spawned car runs with this
  Vec3 steerCurAngle{0.0f};
  bool atDeadEnd = false;

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<TrafficCar>& ops) { ops.add("MoveCar", &TrafficCar::MoveCar); }

  void on_start() override;  // Init with `path` when it is set
  void on_destroy() override;  // a far car leaves the spawner's footprints

  void Init(SceneObject& pth);
  void DefineNewPath();
  void MoveCar();
  void VerificaPoints();
  float FixedRaycasts();

  // The stuck watch of one tick: true when the car has now stood for more than 60 s.
  bool AccumulateStandStill(float dt);
  // Drive torque for the front wheels at the current speed.
  float DriveTorque() const;
  // Raises `brake` to the over-speed demand when the car is faster than `limitSpeed`.
  void ApplyOverSpeed();
  // Wheel models take the poses of their wheel colliders (the extra rear wheels the rotation of
  // the main rear wheel on their side). The tick does this only when the engine draws frames:
  // a headless run has no one to show the wheels to.
  void PlaceWheelModels();
  // The tail lamps' brightness: dim while driving, bright while braking.
  static constexpr Color kTailLampsOff{0.42f, 0.42f, 0.42f, 1.0f};
  static constexpr Color kTailLampsBraking{1.0f, 1.0f, 1.0f, 1.0f};
  void ShowBrakeLamps();
  // Whether the car drives far from the cameras, without its wheels.
  bool farDriving() const { return far_; }

  // Authoring (car_setup.h has the free functions the generator calls).
  void Configure();
  WheelCollider* SetWheelComponent(int w);
  SceneObject* GetTransformWheel(const char* wheelName);

 private:
  // VerificaPoints with the car's position and the current node's, as MoveCar already has them.
  void VerificaPoints(const Vec3& position, const Vec3& node_position);
  // The stuck watch's removal: true when the car was removed.
  bool RemovedForStanding();
  // Far driving: the sight check of one tick, the switches between wheels and far driving, and the
  // far tick itself.
  void LookForSight();
  void StartFarDriving();
  void StopFarDriving();
  void FarTick();
  TrafficSystem::Footprint FarFootprint(const Vec3& position, const Quat& rotation) const;
  TrafficSystem::Footprint FarFootprint(const Vec3& position, const Vec2& heading) const;
  // The unit direction across the ground (x, z) of a rotation's forward axis.
  static Vec2 GroundHeading(const Quat& rotation);

  bool warned_dead_end_ = false;
  physics::RayCache probe_cache_;  // the static colliders around the probe, kept between probes
  bool draws_frames_ = false;  // the engine draws frames (set at Init)
  // What the last tick steered from: the car's transform version, its target node and that node's
  // version, and whether the body slept.
  std::uint64_t steered_version_ = 0;
  const SceneObject* steered_node_ = nullptr;
  std::uint64_t steered_node_version_ = 0;
  bool was_resting_ = false;
  // Far driving: on or not, the ticks until the next sight check, and the place and speed (m/s)
  // the tick places the car at.
  bool far_ = false;
  int ticks_to_sight_ = 0;
  Vec3 far_position_{0.0f};
  float far_speed_ = 0.0f;
  TrafficSystem::FarCarId far_slot_;  // the footprint's handle at the spawner
  Vec2 far_half_{0.0f};          // the body box's half extents across and along (x, z)
  Vec2 far_centre_{0.0f};        // the body box's centre in the car's frame (x, z)
  std::vector<Ref<Collider>> far_hulls_;  // the colliders switched off for far driving
  // The far tick's target node (lane, index) and its place, and the heading toward it.
  bool far_target_known_ = false;
  const KivoWaypointsContainer* far_target_lane_ = nullptr;
  int far_target_node_ = -1;
  Vec3 far_target_{0.0f};
  bool far_heading_known_ = false;
  Quat far_heading_{1.0f, 0.0f, 0.0f, 0.0f};
  Vec2 far_ground_heading_{0.0f, 1.0f};
};

}  // namespace rr
