// BikeControl's wheel contact and body attitude: brake lights, the crash collider swap, braking
// and the rear wheel's slip, rear grip, wheel spin, ground contact with its surface effects and
// sounds, the suspension carriers, airborne slow motion, the per-frame roll lock, lean and boost
// pitch, and the collision sound.

#include <cmath>

#include "platform/core/engine.h"
#include "vehicle/bike_control.h"
#include "vehicle/skidmarks.h"

namespace rr {

namespace {

constexpr int kFront = 0;
constexpr int kRear = 1;

// While both wheels are in the air the bus is pushed down hard and the game runs at half speed.
constexpr float kAirborneDownForce = 10000.0f;  // N, added once per airborne wheel and step
const Vec3 kAirborneCentreOfMass{0.0f, 0.2f, 0.0f};

constexpr float kBrakeLightSnap = 0.01f;  // intensity

}  // namespace

// ---- step 4 --------------------------------------------------------------------------------------

void BikeControl::update_brake_lights() {
  // accel is read before the reverse inversion, so the lights also burn while reversing.
  float wanted = accel < 0.0f || speed < 1.0f ? 8.0f : 0.0f;
  for (const Ref<Light>& light : bikeLights.brakeLights) {
    // The fade closes a tenth of the gap per step and so never arrives by itself: the last
    // hundredth is snapped, so that a light that is off is 0 and costs the renderer nothing.
    const float faded = math::lerp(light->intensity, wanted, 0.1f);
    light->intensity = std::abs(faded - wanted) < kBrakeLightSnap ? wanted : faded;
  }
}

// ---- step 8b -------------------------------------------------------------------------------------

void BikeControl::swap_crash_colliders(WheelComponent& wheel) {
  size_t index = &wheel == &wheels[0] ? 0 : 1;
  WheelCache& cache = wheel_cache_[index];
  if (!cache.visible_collider) {
    cache.visible_collider = wheel.wheel->get_component<Collider>();
    if (!cache.visible_collider)
      throw SceneError("visible wheel \"" + wheel.wheel->path() + "\" has no collider for crash mode");
  }
  // Switched only on a change: every switch makes the physics world rebuild what it holds.
  if (wheel.collider->enabled() == crash) wheel.collider->set_enabled(!crash);
  if (cache.visible_collider->enabled() != crash) cache.visible_collider->set_enabled(crash);
}

// ---- step 8c -------------------------------------------------------------------------------------

void BikeControl::brake_and_slip(WheelComponent& wheel, int index) {
  WheelCollider& collider = *wheel.collider;
  const float A = accel;  // after the reverse handling
  // `slip` is the rear tyre's factor: it moves in the rear wheel's pass only, so it closes its
  // gap once per step (2 % coasting, 0.2 % braking above speed 1), not once per wheel.
  const bool rear = index == kRear;
  auto brake_hard = [&] {
    if (rear) slip = math::lerp(slip, 1.0f, speed > 1.0f ? 0.002f : 0.02f);
    wantedRPM = 0.0f;
    collider.brakeTorque = bikeSetting.brakePower;
    wheel.rotation = w_rotate;
  };
  if (!brake && A >= 0.0f) {  // driving or coasting
    collider.brakeTorque = A == 0.0f ? 3000.0f : 0.0f;
    if (rear) slip = math::lerp(slip, 1.0f, 0.02f);
    w_rotate = wheel.rotation;
  } else if (A < 0.0f) {  // braking, either wheel
    brake_hard();
  } else if (rear) {  // hand brake
    if (A > 0.0f) {
      slip = math::lerp(slip, bikeSetting.slipBrake, A * 0.01f);
      wantedRPM = 0.0f;
      collider.brakeTorque = bikeSetting.brakePower;
      wheel.rotation = w_rotate;
    } else {
      brake_hard();
    }
  }
  // hand brake on the front wheel: its brake torque keeps the value of earlier steps
}

// ---- step 8d -------------------------------------------------------------------------------------

void BikeControl::set_rear_grip(WheelComponent& wheel, int index) {
  if (index != kRear) return;
  WheelCollider& collider = *wheel.collider;
  // slip below 1 hardens the rear tyre, above 1 (hand brake with throttle) softens it. Written
  // only when it changes: written settings are passed on to the physics world at the next step.
  const float stiffness = bikeSetting.stiffness / slip;
  const physics::WheelSettings& now = collider.settings();
  if (now.forwardFriction.stiffness == stiffness && now.sidewaysFriction.stiffness == stiffness) return;
  physics::WheelSettings& s = collider.change_settings();
  s.forwardFriction.stiffness = stiffness;
  s.sidewaysFriction.stiffness = stiffness;
}

// ---- step 8f -------------------------------------------------------------------------------------

void BikeControl::spin_visible_wheel(WheelComponent& wheel) {
  const float dt = engine().clock().fixed_delta_time();
  wheel.rotation = math::repeat(wheel.rotation + dt * wheel.collider->rpm() * 360.0f / 60.0f, 360.0f);
  place_wheel_model(*wheel.wheel, *wheel.collider, wheel.rotation);
}

// ---- step 8g -------------------------------------------------------------------------------------

void BikeControl::touch_ground(WheelComponent& wheel, int index) {
  Transform& axle = wheel.axle->transform();
  const Vec3 p = axle.local_position();
  const float travel = bikeWheels.setting.Distance;
  WheelHit hit;
  bool has_hit = wheel.collider->GetGroundHit(hit);
  // A front wheel during a boost pitch counts as airborne.
  bool touching = has_hit && (index == kRear || Wheelie == 0.0f);

  if (touching) {
    if (bikeParticles.brakeParticlePrefab.is_set()) show_surface_effect(index, hit, wheel);
    float d = glm::dot(wheel.wheel->transform().position() - hit.point, transform().up());
    float y = math::clamp(p.y - (d - wheel.collider->settings().radius), wheel.startPos.y - travel, wheel.startPos.y + travel);
    myRigidbody->angularDrag = crash ? 0.0f : 10.0f;
    grounded = true;
    if (activeControl) engine().clock().set_bus_airborne(false);  // the time scale is the driven vehicle's alone
    switch_skidmarks(wheel, true);
    axle.set_local_position({p.x, y, p.z});
    return;
  }

  grounded = false;
  switch_skidmarks(wheel, false);
  if (SceneObject* effect = Particle[static_cast<size_t>(index)].get()) {
    EffectCache& cache = effect_cache_[static_cast<size_t>(index)];
    if (!cache.emitter) cache.emitter = effect->get_component_in_children<ParticleEmitter>(true);
    if (cache.emitter) cache.emitter->emitting = false;
  }
  if (!wheels[kFront].collider->isGrounded() && !wheels[kRear].collider->isGrounded()) {
    // Runs for each wheel that gets here: twice a step when both are airborne. The next step's
    // body set-up puts the centre of mass back. Only the driven vehicle slows time: a parked one
    // in the air (or on the ground) must not override it.
    if (activeControl) engine().clock().set_bus_airborne(true);
    myRigidbody->centerOfMass = kAirborneCentreOfMass;
    myRigidbody->add_force({0.0f, -kAirborneDownForce, 0.0f});
  }
  axle.set_local_position({p.x, wheel.startPos.y - travel, p.z});  // hangs fully out
}

void BikeControl::show_surface_effect(int index, const WheelHit& hit, const WheelComponent& wheel) {
  if (bikeSetting.hitGround.empty())
    throw SceneError("bikeParticles.brakeParticlePrefab is set but bikeSetting.hitGround lists no surfaces");
  const size_t i = static_cast<size_t>(index);
  EffectCache& cache = effect_cache_[i];
  if (!Particle[i]) {
    SceneObject& model = *bikeParticles.brakeParticlePrefab;
    SceneObject& effect =
        engine().copy_from_model(model, wheel.wheel->transform().position(), Quat(1, 0, 0, 0), &object());
    effect.name = "WheelParticle";
    cache.audio = &effect.add_component<AudioSource>();
    cache.emitter = effect.get_component_in_children<ParticleEmitter>(true);
    Particle[i] = effect;
  }
  SceneObject& effect = *Particle[i];
  if (!cache.audio) cache.audio = effect.get_component<AudioSource>();
  if (!cache.emitter) cache.emitter = effect.get_component_in_children<ParticleEmitter>(true);
  AudioSource& audio = *cache.audio;
  ParticleEmitter& emitter = *cache.emitter;

  const float side_slip = std::fabs(hit.sidewaysSlip);
  const std::string* surface_tag = hit.collider ? &hit.collider->object().tag : nullptr;
  bool dust = false;
  for (const HitGround& ground : bikeSetting.hitGround) {  // every entry: the later one wins
    if (!surface_tag || *surface_tag != ground.tag) continue;
    dust = ground.grounded;
    if ((brake || side_slip > 0.5f) && speed > 1.0f) {
      // Setting a clip stops the voice: set it only when it changes, so a held slide keeps one
      // screech going instead of restarting it every step.
      if (audio.clip.get() != ground.brakeSound.get()) audio.set_clip(ground.brakeSound.shared());
    } else if (audio.clip.get() != ground.groundSound.get() && !audio.isPlaying()) {
      audio.set_clip(ground.groundSound.shared());
    }
    emitter.startColor = ground.brakeColor;
  }

  const float dt = engine().clock().fixed_delta_time();
  if (dust && speed > 5.0f && !brake) {
    emitter.emitting = true;
    audio.volume = 0.5f;
    if (!audio.isPlaying()) audio.Play();
    return;
  }
  bool sliding = (brake || side_slip > 0.6f) && speed > 1.0f;
  if (!sliding) {
    emitter.emitting = false;
    audio.volume = math::lerp(audio.volume, 0.0f, dt * 10.0f);
  } else if (accel < 0.0f || index == kRear) {
    if (!audio.isPlaying()) audio.Play();
    emitter.emitting = true;
    audio.volume = math::clamp(speed / 60.0f, 0.0f, 1.0f);
  }
  // sliding on the front wheel with throttle: no change
}

void BikeControl::switch_skidmarks(WheelComponent& wheel, bool on) {
  WheelCache& cache = wheel_cache_[&wheel == &wheels[0] ? 0 : 1];
  if (!cache.skidmarks) {
    // The manager attaches emitters after the first frame; look again until one is there.
    cache.skidmarks = wheel.collider->get_component<WheelSkidmarks>();
    if (!cache.skidmarks) return;
  }
  if (cache.skidmarks->enabled() != on) cache.skidmarks->set_enabled(on);
}

// ---- the frame update: body attitude ------------------------------------------------------------

void BikeControl::update_body_attitude() {
  const float dt = engine().clock().delta_time();
  const BikeSetting& s = bikeSetting;
  steer2 = math::lerp_angle(steer2, -steer * s.maxSteerAngle, dt * 10.0f);
  MotorRotation = math::lerp_angle(MotorRotation, steer2 * s.maxTurn * math::clamp(speed / 100.0f, 0.0f, 1.0f), dt * 5.0f);
  if (SceneObject* steering = s.bikeSteer.get())
    steering->transform().set_local_rotation(SteerRotation *
                                             math::angle_axis(wheels[kFront].collider->steerAngle, Vec3(0, 1, 0)));
  Transform& body = s.MainBody->transform();
  if (crash) {
    body.set_local_rotation(Quat(1, 0, 0, 0));
    Wheelie = 0.0f;
    return;
  }
  // A vehicle at the scene's root (as it is in play) has one rotation for both: one conversion.
  const Vec3 local_angles = transform().local_euler_angles();
  float world_roll = transform().parent() ? transform().euler_angles().z : local_angles.z;
  flipRotate = world_roll > 90.0f && world_roll < 270.0f ? 180.0f : 0.0f;

  // The clamp comes first, so this frame's value may pass maxWheelie; the next frame clamps it.
  // shifting is set only above speed 50, so the division is safe.
  Wheelie = math::clamp(Wheelie, 0.0f, s.maxWheelie);
  if (shifting) {
    Wheelie += s.speedWheelie * dt / (speed / 50.0f);
  } else {
    Wheelie = math::move_towards(Wheelie, 0.0f, 2.0f * s.speedWheelie * dt * 1.3f);
  }

  float r = local_angles.z;
  deltaRotation1 = math::euler(-Wheelie, 0.0f, flipRotate - r + MotorRotation);
  deltaRotation2 = math::euler(0.0f, 0.0f, flipRotate - r);
  myRigidbody->move_rotation(myRigidbody->rotation() * deltaRotation2);  // the roll lock
  body.set_local_rotation(deltaRotation1);
}

// ---- collisions ----------------------------------------------------------------------------------

void BikeControl::on_contact_begin(const Contact& /*contact*/) { bikeSounds.lowCrash->Play(); }

}  // namespace rr
