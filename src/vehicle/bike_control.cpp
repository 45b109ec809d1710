// BikeControl: set-up, input, gearbox, engine speed and torque, drive and steering, engine sounds,
// gear changes and the frame update. The wheel-contact and attitude pieces are in
// bike_wheel_contact.cpp.

#include "vehicle/bike_control.h"

#include <cmath>
#include <cstdlib>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "progress/progress_keys.h"
#include "vehicle/touch_controls.h"

namespace rr {

void BikeControl::BikeSetting::fields(FieldVisitor& v) {
  v("showNormalGizmos", showNormalGizmos);
  v("hitGround", hitGround);
  v("bikerMan", bikerMan);
  v("cameraSwitchView", cameraSwitchView);
  v("MainBody", MainBody);
  v("bikeSteer", bikeSteer);
  v("maxWheelie", maxWheelie);
  v("speedWheelie", speedWheelie);
  v("slipBrake", slipBrake);
  v("springs", springs);
  v("dampers", dampers);
  v("bikePower", bikePower);
  v("shiftPower", shiftPower);
  v("brakePower", brakePower);
  v("shiftCentre", shiftCentre);
  v("maxSteerAngle", maxSteerAngle);
  v("maxTurn", maxTurn);
  v("shiftDownRPM", shiftDownRPM);
  v("shiftUpRPM", shiftUpRPM);
  v("idleRPM", idleRPM);
  v("stiffness", stiffness);
  v("automaticGear", automaticGear);
  v("gears", gears);
  v("LimitBackwardSpeed", LimitBackwardSpeed);
  v("LimitForwardSpeed", LimitForwardSpeed);
}

// Only settings are visited here. Run-time state such as the current gear, the boost charge and
// the crash flag is not among them.
void BikeControl::fields(FieldVisitor& v) {
  v("controlMode", controlMode);
  v("activeControl", activeControl);
  v("bikeWheels", bikeWheels);
  v("bikeLights", bikeLights);
  v("bikeSounds", bikeSounds);
  v("bikeParticles", bikeParticles);
  v("bikeSetting", bikeSetting);
}

void BikeControl::operations(OperationTable<BikeControl>& ops) {
  ops.add("ShiftUp", &BikeControl::ShiftUp);
  ops.add("ShiftDown", &BikeControl::ShiftDown);
}

float BikeControl::now() const { return static_cast<float>(engine().clock().time_since_scene_load()); }

// ---- set-up ------------------------------------------------------------------------------------

void BikeControl::on_create() {
  if (bikeSetting.automaticGear) NeutralGear = false;  // the automatic gearbox never uses neutral
  myRigidbody = get_component<RigidBody>();
  SteerRotation = bikeSetting.bikeSteer->transform().local_rotation();
  // Index 0 is the front wheel, which steers but is not driven; index 1 is the back wheel, which
  // is driven and has a steering limit of 0. The wheel pass hands these indices on, so the order
  // matters.
  wheels[0] = SetWheelComponent(bikeWheels.wheels.wheelFront, bikeWheels.wheels.AxleFront, false,
                                bikeSetting.maxSteerAngle, 0.0f);
  wheels[1] = SetWheelComponent(bikeWheels.wheels.wheelBack, bikeWheels.wheels.AxleBack, true, 0.0f, 0.0f);
  for (WheelComponent& wheel : wheels) {
    Transform& mount = wheel.collider->transform();
    Vec3 local = mount.local_position();
    // Only x changes, so the height SetWheelComponent stored in pos_y still holds afterwards.
    mount.set_local_position({0.0f, local.y, local.z});  // onto the vehicle's centre line
  }
  for (WheelComponent& wheel : wheels) configure_wheel_collider(*wheel.collider);
}

// Builds the physics wheel as a new child object placed at the visible wheel. It takes the
// vehicle's rotation instead of the wheel model's, so the collider's axes line up with the vehicle
// however the model is turned. The axle's local position is kept as its rest position.
BikeControl::WheelComponent BikeControl::SetWheelComponent(ObjectRef wheel, ObjectRef axle, bool drive,
                                                           float maxSteer, float /*pos_y: measured instead*/) {
  SceneObject& visible = *wheel;
  SceneObject& mount = engine().create_object(visible.name + "WheelCollider", &object());
  mount.transform().set_position_and_rotation(visible.transform().position(),
                                              math::euler(transform().euler_angles()));
  WheelComponent record;
  record.pos_y = mount.transform().local_position().y;
  record.collider = &mount.add_component<WheelCollider>();
  record.wheel = wheel;
  record.axle = axle;
  record.drive = drive;
  record.maxSteer = maxSteer;
  record.startPos = axle->transform().local_position();
  return record;
}

void BikeControl::configure_wheel_collider(WheelCollider& collider) const {
  const WheelSetting& setting = bikeWheels.setting;
  physics::WheelSettings& s = collider.change_settings();
  s.suspensionDistance = setting.Distance;
  s.suspensionSpring.spring = bikeSetting.springs;
  s.suspensionSpring.damper = bikeSetting.dampers;
  s.radius = setting.Radius;
  s.mass = setting.Weight;
  // Forward grip peaks at a slip of 0.4 and levels off from 0.8; sideways grip peaks earlier, at
  // 0.2, and levels off from 0.5. Both curves are scaled by the same stiffness setting.
  physics::FrictionCurve& forward = s.forwardFriction;
  forward.asymptoteValue = 0.5f;
  forward.extremumSlip = 0.4f;
  forward.asymptoteSlip = 0.8f;
  forward.stiffness = bikeSetting.stiffness;
  physics::FrictionCurve& sideways = s.sidewaysFriction;
  sideways.asymptoteValue = 0.75f;
  sideways.extremumSlip = 0.2f;
  sideways.asymptoteSlip = 0.5f;
  sideways.stiffness = bikeSetting.stiffness;
}

// Replaces whatever bikePower was authored. keep_boost_books copies the value into curTorque, so
// it sets the torque whenever the boost is not adding its own.
void BikeControl::on_start() {
  // Ring and island mode (and anything past them) drive with more power than the transport levels.
  bikeSetting.bikePower = SelectionState::StageSelection < 20 ? 120.0f : 150.0f;
}

// ---- the physics step ----------------------------------------------------------------------------

void BikeControl::on_physics_step() {
  measure_speed();          // 1
  set_up_body();            // 2
  read_input();             // 3
  update_brake_lights();    // 4 (sees the throttle before the reverse inversion)
  if (bikeSetting.automaticGear) run_automatic_gearbox();  // 5
  handle_reverse();         // 6
  update_wanted_rpm();      // 7
  run_wheel_pass();         // 8
  compute_engine_torque();  // 9
  drive_and_steer();        // 10
  update_engine_sounds();   // 11
}

void BikeControl::measure_speed() {
  speed = kSpeedUnitsPerMetrePerSecond * glm::length(myRigidbody->velocity());
}

// Outside a crash the roll axis is frozen, so physics cannot tip the vehicle over. In a crash all
// axes are free and the centre of mass returns to the body's origin, letting it tumble.
void BikeControl::set_up_body() {
  RigidBody& body = *myRigidbody;
  if (crash) {
    body.constraints = RigidbodyConstraints::None;
    body.centerOfMass = Vec3(0.0f);
  } else {
    body.constraints = RigidbodyConstraints::FreezeRotationZ;
    body.centerOfMass = bikeSetting.shiftCentre;
  }
}

void BikeControl::read_input() {
  if (!activeControl) {
    accel = 0.0f;
    steer = 0.0f;
    shift = false;
    brake = false;
    return;
  }
  const InputState& input = engine().input();
  if (controlMode == ControlMode::touch) {
    // The relay fields take what the on-screen controls hold (the relay and the autopilot write
    // them into the input state), so every way of driving enters through the input state.
    accelFwd = input.control(touch_controls::kAccelForward);
    accelBack = input.control(touch_controls::kAccelBack);
    steerAmount = input.control(touch_controls::kSteer);
    brake = input.control_held(touch_controls::kHandBrake);
    shift = input.control_held(touch_controls::kBoost);
    // Forward wins when both pedals are held; the backward pedal counts only while forward reads
    // exactly 0.
    accel = accelFwd != 0.0f ? accelFwd : accelBack;
    // Limits the change per step, not per second: from centre to full lock takes 15 steps here.
    steer = math::move_towards(steer, steerAmount, 0.07f);
    return;
  }
  if (controlMode == ControlMode::simple) {
    accel = 0.0f;
    shift = false;
    brake = false;
    if (crash) {
      steer = 0.0f;
    } else {
      steer = math::move_towards(steer, input.axis("Horizontal"), 0.1f);
      accel = input.axis("Vertical");
      brake = input.button_held("Jump");
      shift = input.button_held("Boost");
    }
  }
  // any other mode: nothing changes
}

// At most one branch runs per step, and ShiftUp or ShiftDown may still refuse because of the shift
// delay. In first gear with backward throttle the chain ends at the first branch even when the
// vehicle is too fast for reverse, so it must slow below 1 first.
void BikeControl::run_automatic_gearbox() {
  if (currentGear == 1 && accel < 0.0f) {
    if (speed < 1.0f) ShiftDown();  // into reverse
  } else if (currentGear == 0 && accel > 0.0f) {
    // The speed floor of 10 keeps high revs alone from shifting up while the vehicle barely moves.
    if (speed < 5.0f) ShiftUp();  // into first
  } else if (motorRPM > bikeSetting.shiftUpRPM && accel > 0.0f && speed > 10.0f && !brake) {
    // First is the lowest gear reached through low revs; reverse needs backward throttle.
    ShiftUp();
  } else if (motorRPM < bikeSetting.shiftDownRPM && currentGear >= 2) {
    ShiftDown();
  }
}

// After this call Backward can be true only with gear index 0. Once set below speed 1 it stays set
// while that gear lasts, so a vehicle put into reverse while rolling faster counts as going
// backward only after it has nearly stopped.
void BikeControl::handle_reverse() {
  if (speed < 1.0f) Backward = true;
  if (currentGear == 0 && Backward) {
    // Reverse gear: backward throttle drives backward (negative ratio, positive throttle).
    if (speed < -10.0f * bikeSetting.gears.at(0)) accel = -accel;
  } else {
    Backward = false;
  }
}

// Moves a tenth of the way toward 5500 times the throttle each step. Full throttle from 0 gives
// 550, then 1045, then 1490.5. drive_and_steer cuts the torque of a wheel turning faster than
// this.
void BikeControl::update_wanted_rpm() { wantedRPM = 0.1f * (5500.0f * accel) + 0.9f * wantedRPM; }

void BikeControl::run_wheel_pass() {
  rpm_sum_ = 0.0f;
  rpm_count_ = 0;
  for (int index = 0; index < 2; ++index) {
    WheelComponent& wheel = wheels[static_cast<size_t>(index)];
    sample_engine_speed(wheel);     // 8a
    swap_crash_colliders(wheel);    // 8b
    brake_and_slip(wheel, index);   // 8c
    set_rear_grip(wheel, index);    // 8d
    keep_boost_books();             // 8e (runs once per wheel, so its rates act twice a step)
    spin_visible_wheel(wheel);      // 8f
    touch_ground(wheel, index);     // 8g
  }
}

// Only the driven wheel contributes. In neutral, or when braking in first or reverse, the throttle
// stands in for the wheel speed, so the engine can rev without the wheel turning.
void BikeControl::sample_engine_speed(const WheelComponent& wheel) {
  if (!wheel.drive) return;
  float sample;
  if (NeutralGear) {
    sample = 2.0f * bikeSetting.idleRPM * accel;
  } else if (brake && currentGear <= 1) {
    sample = accel * bikeSetting.idleRPM;
  } else {
    sample = wheel.collider->rpm();
  }
  rpm_sum_ += sample;
  ++rpm_count_;
}

// Because this runs twice a step, the charge drains at 20 per second and refills at 10: a full 100
// lasts 5 s and takes 10 s to return. Running it empty clears shifmotor, which locks the boost
// until the charge is above 20, a little over 2 s later, even if the button stays down. Letting go
// earlier keeps the rest usable at once.
void BikeControl::keep_boost_books() {
  const float dt = engine().clock().fixed_delta_time();
  AudioSource& nitro = *bikeSounds.nitro;
  ParticleEmitter* flames[] = {&*bikeParticles.shiftParticle1, &*bikeParticles.shiftParticle2};
  if (shift && currentGear >= 2 && speed > 50.0f && shifmotor) {
    shifting = true;
    if (powerShift == 0.0f) shifmotor = false;  // tested before the drain
    powerShift = math::move_towards(powerShift, 0.0f, dt * 10.0f);
    nitro.volume = math::lerp(nitro.volume, 1.0f, dt * 10.0f);
    if (!nitro.isPlaying()) nitro.Play();
    // An empty charge falls back to normal power in the same call, before the lock takes effect.
    curTorque = powerShift > 0.0f ? bikeSetting.shiftPower : bikeSetting.bikePower;
    for (ParticleEmitter* flame : flames)
      flame->rate = math::lerp(flame->rate, powerShift > 0.0f ? 50.0f : 0.0f, dt * 10.0f);
  } else {
    shifting = false;
    if (powerShift > 20.0f) shifmotor = true;  // tested before the recharge
    nitro.volume = math::move_towards(nitro.volume, 0.0f, dt * 2.0f);
    if (nitro.volume == 0.0f) nitro.Stop();
    powerShift = math::move_towards(powerShift, 100.0f, dt * 5.0f);
    curTorque = bikeSetting.bikePower;
    for (ParticleEmitter* flame : flames) flame->rate = math::lerp(flame->rate, 0.0f, dt * 10.0f);
  }
}

void BikeControl::compute_engine_torque() {
  // Dividing only for more than one sample also covers a count of zero.
  float average = rpm_count_ > 1 ? rpm_sum_ / static_cast<float>(rpm_count_) : rpm_sum_;
  float ratio = bikeSetting.gears.at(static_cast<size_t>(currentGear));
  // Each step takes 5 percent of the new value, which smooths the jump in ratio at a gear change.
  // The absolute value removes the sign of the reverse ratio.
  motorRPM = 0.95f * motorRPM + 0.05f * std::fabs(average * ratio);
  if (motorRPM > 5500.0f) motorRPM = 5200.0f;  // the limiter drops back below the cut
  int last = static_cast<int>(efficiencyTable.size()) - 1;
  int index = math::clamp(static_cast<int>(motorRPM / efficiencyTableStep), 0, last);
  // The ratio keeps its sign here, so reverse gear yields a negative torque. The table index is
  // clamped, so revs past the last entry use that entry.
  drive_torque_ = curTorque * ratio * efficiencyTable[static_cast<size_t>(index)];
}

void BikeControl::drive_and_steer() {
  for (WheelComponent& wheel : wheels) {
    WheelCollider& collider = *wheel.collider;
    if (wheel.drive) {
      bool forward_ok = speed < bikeSetting.LimitForwardSpeed && currentGear > 0;
      bool backward_ok = speed < bikeSetting.LimitBackwardSpeed && currentGear == 0;
      // Compared by magnitude, because both values can be negative in reverse.
      if (std::fabs(collider.rpm()) > std::fabs(wantedRPM)) {
        collider.motorTorque = 0.0f;
      } else if (brake || accel == 0.0f || NeutralGear) {
        collider.motorTorque = 0.0f;
      } else if (forward_ok || backward_ok) {
        // Builds up over steps: a steady drive torque of 100 gives 100, 190, 271 and tends to
        // 1000, ten times the input. The zeroing branches restart the build-up.
        collider.motorTorque = drive_torque_ + 0.9f * collider.motorTorque;
      } else {
        collider.motorTorque = 0.0f;  // over the limit for this direction
        collider.brakeTorque = 2000.0f;
      }
    }
    // Steering narrows with speed. With maxSteerAngle at 30, full lock gives 30 degrees up to
    // speed 30, 10 degrees at speed 90, and never less than 1 degree. The back wheel stays at 0.
    collider.steerAngle =
        steer * wheel.maxSteer / math::clamp(speed / bikeSetting.maxSteerAngle, 1.0f, bikeSetting.maxSteerAngle);
  }
}

void BikeControl::update_engine_sounds() {
  const BikeSetting& s = bikeSetting;
  // Pitch is 1.2 at idle and 2.2 at the shift-up point. With idle at 1000 and shift-up at 4000 it
  // reaches its floor of 1 at 400 rpm. The two settings must differ, as their difference is the
  // divisor.
  Pitch = math::clamp((motorRPM - s.idleRPM) / (s.shiftUpRPM - s.idleRPM) + 1.2f, 1.0f, 10.0f);
  shiftTime = math::move_towards(shiftTime, 0.0f, 0.1f);  // per step, not scaled by time
  AudioSource& idle = *bikeSounds.IdleEngine;
  AudioSource& low = *bikeSounds.LowEngine;
  AudioSource& high = *bikeSounds.HighEngine;
  if (Pitch == 1.0f || currentGear == 0) {
    idle.volume = math::lerp(idle.volume, 1.0f, 0.1f);
    low.volume = math::lerp(low.volume, 0.5f, 0.1f);
    high.volume = math::lerp(high.volume, 0.0f, 0.1f);
    return;
  }
  idle.volume = math::lerp(idle.volume, 1.8f - Pitch, 0.1f);
  // The high sound needs a rising pitch or throttle, and no recent gear change. A shift up holds
  // it back for about 10 steps and a shift down for about 20, with the low sound taking over
  // meanwhile.
  if ((Pitch > PitchDelay || accel > 0.0f) && shiftTime == 0.0f) {
    low.volume = math::lerp(low.volume, 0.0f, 0.2f);
    high.volume = math::lerp(high.volume, 1.0f, 0.2f);
  } else {
    low.volume = math::lerp(low.volume, 1.0f, 0.2f);
    high.volume = math::lerp(high.volume, 0.0f, 0.2f);
  }
  high.pitch = Pitch;
  low.pitch = Pitch;
  PitchDelay = Pitch;
}

// ---- gear changes --------------------------------------------------------------------------------

void BikeControl::ShiftUp() {
  float t = now();
  if (t < shiftDelay) return;
  if (currentGear >= static_cast<int>(bikeSetting.gears.size()) - 1) return;  // top gear
  bikeSounds.switchGear->Play();
  if (bikeSetting.automaticGear) {
    ++currentGear;
  } else if (currentGear == 0 && !NeutralGear) {
    NeutralGear = true;  // reverse to neutral
  } else if (NeutralGear) {
    currentGear = 1;  // neutral to first
    NeutralGear = false;
  } else {
    ++currentGear;
  }
  // One delay serves both directions: after a shift up, shifting down also waits a full second,
  // while after a shift down only 0.1 s must pass.
  shiftDelay = t + 1.0f;
  shiftTime = 1.0f;
}

void BikeControl::ShiftDown() {
  float t = now();
  if (t < shiftDelay) return;
  if (currentGear <= 0 && !NeutralGear) return;  // reverse
  bikeSounds.switchGear->Play();
  if (bikeSetting.automaticGear) {
    --currentGear;
  } else if (NeutralGear) {
    // The gear index is already 0 in neutral, so clearing the flag is enough.
    NeutralGear = false;  // neutral to reverse
  } else if (currentGear == 1) {
    currentGear = 0;  // first to neutral
    NeutralGear = true;
  } else {
    --currentGear;
  }
  shiftTime = 2.0f;
  shiftDelay = t + 0.1f;
}

// ---- the frame update ----------------------------------------------------------------------------

void BikeControl::on_frame() {
  // Polled once per frame, since physics steps need not match frames one to one and could miss or
  // repeat a key press.
  read_manual_gear_keys();
  update_body_attitude();
}

void BikeControl::read_manual_gear_keys() {
  if (!activeControl || bikeSetting.automaticGear) return;
  const InputState& input = engine().input();
  if (input.button_pressed("GearUp")) ShiftUp();
  // If both keys go down in one frame, a successful shift up blocks this one through the shift
  // delay; in top gear the shift up is refused and this one can go through.
  if (input.button_pressed("GearDown")) ShiftDown();
}

}  // namespace rr
