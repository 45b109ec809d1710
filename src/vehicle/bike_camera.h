#pragma once
// BikeCamera: the level's main camera. It finds the player's bus by the tag "Player" and every
// frame places itself behind and above it (chase view, heading smoothed, kept out of walls by a
// ray), at one of the bus's fixed viewpoints, or looking at the rider while the bus is in crash
// mode; widens the field of view with speed; writes the speedometer (km/h of the rigid body's
// velocity, for the player; the vehicle's own speed figure drives the view and the gear colours),
// gear, tachometer needle and boost bar; and carries the input buttons "ResetBus" (G, upright
// reset), "Reload" (R, reload the scene), "PoliceLights" (E) and "CameraView" (C, next view). Its
// touch relay operations are what the on-screen buttons call: they set the on-screen controls of
// the input state, which the followed bus copies into its relay fields at its next physics step
// in touch mode.
//
// RearLookAt turns its object to face away from a target that shares its parent.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/physics/physics_components.h"
#include "platform/present/ui/widgets.h"

namespace rr {

class BikeControl;

class BikeCamera : public Component {
 public:
  struct BikeUIClass {
    Ref<UiImage> tachometerNeedle;  // turned about Z
    Ref<UiImage> barShiftGUI;       // scaled horizontally by the boost charge
    Ref<UiText> speedText;
    Ref<UiText> GearText;
    void fields(FieldVisitor& v) {
      v("tachometerNeedle", tachometerNeedle);
      v("barShiftGUI", barShiftGUI);
      v("speedText", speedText);
      v("GearText", GearText);
    }
  };

  // ---- scene-authored ----
  ObjectRef target;    // the followed vehicle (found at start)
  ObjectRef BikerMan;  // rider figure (taken from the vehicle at start)
  float smooth = 0.3f;    // s, heading smoothing time
  float distance = 5.0f;  // m behind the pivot
  float height = 1.0f;    // m, pivot above the vehicle's origin
  float Angle = 20.0f;    // degrees of downward pitch
  std::vector<ObjectRef> cameraSwitchView;
  BikeUIClass BikeUI;
  int lineOfSightMask = 0;  // layers that block the chase view (bit per layer)

  // ---- run-time ----
  int Switch = 0;  // 0 chase view, 1..n fixed view n
  float yVelocity = 0.0f;
  int gearst = 0;
  float thisAngle = -150.0f;
  float restTime = 0.0f;
  int PLValue = 0;
  Ref<BikeControl> bikeScript;
  Ref<RigidBody> myRigidbody;

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<BikeCamera>& ops);

  void on_start() override;
  void on_frame() override;

  void CameraSwitch();
  void PoliceLightSwitch();
  void RestBike();
  void ShowBikeUI();
  // The touch relay.
  void BikeAccelForward(float amount);
  void BikeAccelBack(float amount);
  void BikeSteer(float amount);
  void BikeHandBrake(bool HBrakeing);
  void BikeShift(bool Shifting);
  void BikeHorn(bool held);

  // The chase distance from the pivot along dir: the first blocking hit, or `distance`.
  float AdjustLineOfSight(Vec3 pivot, Vec3 dir) const;

  // The speed shown to the player, km/h from the rigid body's velocity.
  float shown_kmh() const;

  static constexpr float kKmhPerMetrePerSecond = 3.6f;
  static constexpr float kBusSpeedPerMetrePerSecond = 2.7f;  // the vehicle's own speed unit
  static constexpr float kResetCoolDown = 2.0f;   // s between upright resets
  static constexpr float kResetLift = 500000.0f;  // N for one physics step

 private:
  void place_camera(float dt);
  void relay(const char* control, float value);
};

class RearLookAt : public Component {
 public:
  ObjectRef target;
  Vec3 position{0.0f};  // shifts the line of sight
  void fields(FieldVisitor& v) override;
  void on_frame() override;
};

}  // namespace rr
