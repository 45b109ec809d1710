#pragma once
// BikeControl: the drivable bus. Two wheel colliders on the vehicle's long axis carry the body
// (front steered, rear driven); the roll lock of the frame update holds it upright. On top of the
// wheel physics sits an engine-and-gearbox model: the throttle sets a wanted engine speed, the rear
// wheel's speed times the gear ratio gives the engine speed, and that speed picks an efficiency
// factor from a fixed table that scales the torque sent to the rear wheel.
//
// Units: speed in speed units (2.7 x the body's velocity in m/s; the speedometer shows it),
// engine and wheel speeds in rpm, torques in N·m, angles in degrees.
//
// Where things live:
//   bike_control.cpp        set-up, input, gearbox, engine speed and torque, drive and steering,
//                           engine sounds, gear changes, the frame update
//   bike_wheel_contact.cpp  brake lights, braking and slip, rear grip, crash collider swap, wheel
//                           spin, ground contact with surface effects, suspension carriers,
//                           airborne slow motion, body attitude, the collision sound
//
// Scene references are required where the step uses them: a missing one throws SceneError, which
// ends the physics step or frame update it occurs in (the engine logs it) and nothing is corrected.

#include <array>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/wheel_collider.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/render/render_components.h"

namespace rr {

class WheelSkidmarks;

enum class ControlMode : int { none = 0, simple = 1, touch = 2 };
template <>
struct EnumNames<ControlMode> {
  static constexpr const char* names[] = {"none", "simple", "touch"};
};

class BikeControl : public Component {
 public:
  // ---- scene-authored records ----
  struct ConnectWheel {
    ObjectRef wheelFront, wheelBack;  // visible wheels
    ObjectRef AxleFront, AxleBack;    // their suspension carriers (moved up and down)
    void fields(FieldVisitor& v) {
      v("wheelFront", wheelFront);
      v("wheelBack", wheelBack);
      v("AxleFront", AxleFront);
      v("AxleBack", AxleBack);
    }
  };
  struct WheelSetting {
    float Radius = 0.3f;     // m
    float Weight = 1000.0f;  // kg, the wheel collider's mass (spin inertia)
    float Distance = 0.2f;   // m of suspension travel
    void fields(FieldVisitor& v) {
      v("Radius", Radius);
      v("Weight", Weight);
      v("Distance", Distance);
    }
  };
  struct BikeWheels {
    ConnectWheel wheels;
    WheelSetting setting;
    void fields(FieldVisitor& v) {
      v("wheels", wheels);
      v("setting", setting);
    }
  };
  struct BikeLights {
    std::vector<Ref<Light>> brakeLights;
    void fields(FieldVisitor& v) { v("brakeLights", brakeLights); }
  };
  struct BikeSounds {
    Ref<AudioSource> IdleEngine, LowEngine, HighEngine, lowCrash, nitro, switchGear;
    void fields(FieldVisitor& v) {
      v("IdleEngine", IdleEngine);
      v("LowEngine", LowEngine);
      v("HighEngine", HighEngine);
      v("lowCrash", lowCrash);
      v("nitro", nitro);
      v("switchGear", switchGear);
    }
  };
  struct BikeParticles {
    ObjectRef brakeParticlePrefab;  // template of the per-wheel contact effect; may be unset
    Ref<ParticleEmitter> shiftParticle1, shiftParticle2;  // boost flames
    void fields(FieldVisitor& v) {
      v("brakeParticlePrefab", brakeParticlePrefab);
      v("shiftParticle1", shiftParticle1);
      v("shiftParticle2", shiftParticle2);
    }
  };
  // One ground surface kind, recognised by the tag of the collider a wheel touches.
  struct HitGround {
    std::string tag = "street";
    bool grounded = false;  // the surface throws dust while driven on
    AssetRef<AudioClipAsset> brakeSound, groundSound;
    Color brakeColor;
    void fields(FieldVisitor& v) {
      v("tag", tag);
      v("grounded", grounded);
      v("brakeSound", brakeSound);
      v("groundSound", groundSound);
      v("brakeColor", brakeColor);
    }
  };
  struct BikeSetting {
    bool showNormalGizmos = false;  // editor aid; nothing of it exists at run time
    std::vector<HitGround> hitGround;
    ObjectRef bikerMan;                      // rider figure, handed to the camera
    std::vector<ObjectRef> cameraSwitchView;  // fixed camera viewpoints
    ObjectRef MainBody;                      // visible body: leaned and pitched
    ObjectRef bikeSteer;                     // visible steering part, turned with the front wheel
    float maxWheelie = 40.0f;
    float speedWheelie = 30.0f;
    float slipBrake = 3.0f;
    float springs = 35000.0f;
    float dampers = 4000.0f;
    float bikePower = 120.0f;
    float shiftPower = 150.0f;
    float brakePower = 8000.0f;
    Vec3 shiftCentre{0.0f, -0.6f, 0.0f};
    float maxSteerAngle = 30.0f;
    float maxTurn = 1.5f;
    float shiftDownRPM = 1500.0f;
    float shiftUpRPM = 4000.0f;
    float idleRPM = 700.0f;
    float stiffness = 1.0f;
    bool automaticGear = true;
    std::vector<float> gears{-10.0f, 9.0f, 6.0f, 4.5f, 3.0f, 2.5f};  // 0 reverse, then forward
    float LimitBackwardSpeed = 60.0f;
    float LimitForwardSpeed = 220.0f;
    void fields(FieldVisitor& v);
  };

  // One wheel as the controller runs it (index 0 front, 1 rear).
  struct WheelComponent {
    ObjectRef wheel;  // visible wheel
    ObjectRef axle;   // its carrier
    Ref<WheelCollider> collider;
    Vec3 startPos{0.0f};  // carrier's local position at creation
    float rotation = 0.0f;  // visible spin angle, degrees
    float maxSteer = 0.0f;
    bool drive = false;
    float pos_y = 0.0f;  // local height of the collider object at creation
  };

  // ---- scene-authored settings ----
  ControlMode controlMode = ControlMode::simple;
  bool activeControl = false;
  BikeWheels bikeWheels;
  BikeLights bikeLights;
  BikeSounds bikeSounds;
  BikeParticles bikeParticles;
  BikeSetting bikeSetting;

  // ---- run-time state (public where other components read or write it) ----
  float speed = 0.0f;
  float accel = 0.0f;
  float steer = 0.0f;
  bool brake = false;
  bool shift = false;
  // Touch relay: in touch mode each step copies them (and brake, shift) from the input state's
  // on-screen controls, which the chase camera's relay operations set.
  float accelFwd = 0.0f, accelBack = 0.0f, steerAmount = 0.0f;
  int currentGear = 0;
  bool NeutralGear = true;
  bool Backward = false;
  float motorRPM = 0.0f;
  float wantedRPM = 0.0f;
  float curTorque = 100.0f;
  float powerShift = 100.0f;
  bool shifmotor = false;
  bool shifting = false;
  static constexpr std::array<float, 22> efficiencyTable{0.6f,  0.65f, 0.7f, 0.75f, 0.8f, 0.85f, 0.9f, 1.0f,
                                                         1.0f,  0.95f, 0.8f, 0.7f,  0.6f, 0.5f,  0.45f, 0.4f,
                                                         0.36f, 0.33f, 0.3f, 0.2f,  0.1f, 0.05f};
  float efficiencyTableStep = 250.0f;
  float shiftDelay = 0.0f;
  float shiftTime = 0.0f;
  float Pitch = 0.0f, PitchDelay = 0.0f;
  bool crash = false;
  bool grounded = true;
  float slip = 0.0f;
  float w_rotate = 0.0f;
  Quat SteerRotation{1, 0, 0, 0};
  float steer2 = 0.0f;
  float MotorRotation = 0.0f;
  float flipRotate = 0.0f;
  float Wheelie = 0.0f;
  Quat deltaRotation1{1, 0, 0, 0}, deltaRotation2{1, 0, 0, 0};
  std::array<WheelComponent, 2> wheels;
  std::array<ObjectRef, 4> Particle;
  Ref<RigidBody> myRigidbody;

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<BikeControl>& ops);

  void on_create() override;        // set-up: wheel colliders, their settings, rest rotations
  void on_start() override;         // engine power by the selected stage
  void on_physics_step() override;  // the physics step, in the order below
  void on_frame() override;         // manual gear keys, then the body attitude
  void on_contact_begin(const Contact& contact) override;  // collision sound

  void ShiftUp();
  void ShiftDown();

  // Speed units per m/s of the body's velocity.
  static constexpr float kSpeedUnitsPerMetrePerSecond = 2.7f;

  // The physics step's pieces, numbered as on_physics_step runs them; public so that each can be
  // exercised on its own.
  void measure_speed();            // 1
  void set_up_body();              // 2
  void read_input();               // 3
  void update_brake_lights();      // 4
  void run_automatic_gearbox();    // 5
  void handle_reverse();           // 6
  void update_wanted_rpm();        // 7
  void run_wheel_pass();           // 8a-8g, front then rear
  void compute_engine_torque();    // 9
  void drive_and_steer();          // 10
  void update_engine_sounds();     // 11

  // Per-wheel pieces of step 8.
  void sample_engine_speed(const WheelComponent& wheel);        // 8a
  void swap_crash_colliders(WheelComponent& wheel);             // 8b
  void brake_and_slip(WheelComponent& wheel, int index);        // 8c
  void set_rear_grip(WheelComponent& wheel, int index);         // 8d
  void keep_boost_books();                                      // 8e
  void spin_visible_wheel(WheelComponent& wheel);               // 8f
  void touch_ground(WheelComponent& wheel, int index);          // 8g
  void show_surface_effect(int index, const WheelHit& hit, const WheelComponent& wheel);
  void switch_skidmarks(WheelComponent& wheel, bool on);

  // The frame update.
  void read_manual_gear_keys();
  void update_body_attitude();

 private:
  friend struct BikeControlProbe;  // tests: the engine-speed sum of the wheel pass
  WheelComponent SetWheelComponent(ObjectRef wheel, ObjectRef axle, bool drive, float maxSteer, float pos_y);
  void configure_wheel_collider(WheelCollider& collider) const;
  float now() const;

  // Caches of components found on scene objects (looked up again when they vanish).
  struct WheelCache {
    Ref<Collider> visible_collider;
    Ref<WheelSkidmarks> skidmarks;
  };
  struct EffectCache {
    Ref<ParticleEmitter> emitter;
    Ref<AudioSource> audio;
  };
  std::array<WheelCache, 2> wheel_cache_;
  std::array<EffectCache, 4> effect_cache_;
  float rpm_sum_ = 0.0f;
  int rpm_count_ = 0;
  float drive_torque_ = 0.0f;  // T of step 9
};

}  // namespace rr
