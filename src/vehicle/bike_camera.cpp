// BikeCamera and RearLookAt.

#include "vehicle/bike_camera.h"

#include <cmath>
#include <cstdio>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/physics/physics_system.h"
#include "platform/present/render/render_components.h"
#include "vehicle/bike_control.h"
#include "vehicle/touch_controls.h"

namespace rr {

namespace {

// Gear label colours for ShowBikeUI: green for a forward gear, red for reverse, white for neutral
// or standstill.
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};

// Sets one bool field by name on a component known only through its registered type (the police
// lights belong to the effects module, which this one does not depend on).
class SetBoolField final : public FieldVisitor {
 public:
  SetBoolField(std::string_view name, bool value) : name_(name), value_(value) {}
  void visit(std::string_view field, bool& value) override {
    // Depth 0 means the component's own fields, so a field of the same name inside a nested record
    // is left alone. begin_record and end_record keep the count and must stay paired.
    if (depth_ == 0 && field == name_) value = value_;
  }
  bool begin_record(std::string_view) override {
    ++depth_;
    return true;
  }
  void end_record() override { --depth_; }

 private:
  std::string_view name_;
  bool value_;
  int depth_ = 0;
};

// A normalised linear blend of two rotations along the shorter arc, t clamped.
Quat blend(const Quat& from, const Quat& to, float t) {
  t = math::clamp01(t);
  // q and -q are the same rotation, so negating the end when the dot product is negative picks the
  // shorter arc. It also keeps the mix of two unit quaternions at least about 0.7 long, so the
  // normalize below never meets a zero length.
  Quat end = glm::dot(from, to) < 0.0f ? -to : to;
  Quat mixed(from.w + (end.w - from.w) * t, from.x + (end.x - from.x) * t, from.y + (end.y - from.y) * t,
             from.z + (end.z - from.z) * t);
  return glm::normalize(mixed);
}

}  // namespace

// Run-time state such as Switch, restTime and PLValue is not listed here, so it starts from the
// defaults in the class.
void BikeCamera::fields(FieldVisitor& v) {
  v("target", target);
  v("BikerMan", BikerMan);
  v("smooth", smooth);
  v("distance", distance);
  v("height", height);
  v("Angle", Angle);
  v("cameraSwitchView", cameraSwitchView);
  v("BikeUI", BikeUI);
  v("lineOfSightMask", lineOfSightMask);
}

void BikeCamera::operations(OperationTable<BikeCamera>& ops) {
  ops.add("CameraSwitch", &BikeCamera::CameraSwitch);
  ops.add("PoliceLightSwitch", &BikeCamera::PoliceLightSwitch);
  ops.add("RestBike", &BikeCamera::RestBike);
  ops.add("ShowBikeUI", &BikeCamera::ShowBikeUI);
  ops.add("BikeAccelForward", &BikeCamera::BikeAccelForward);
  ops.add("BikeAccelBack", &BikeCamera::BikeAccelBack);
  ops.add("BikeSteer", &BikeCamera::BikeSteer);
  ops.add("BikeHandBrake", &BikeCamera::BikeHandBrake);
  ops.add("BikeShift", &BikeCamera::BikeShift);
  ops.add("BikeHorn", &BikeCamera::BikeHorn);
}

void BikeCamera::on_start() {
  SceneObject* player = engine().find_with_tag("Player");
  if (!player) throw SceneError("no active object tagged \"Player\" for the chase camera to follow");
  BikeControl* bike = player->get_component<BikeControl>();
  if (!bike) throw SceneError("\"" + player->path() + "\" is tagged \"Player\" but has no BikeControl");
  target = *player;
  bikeScript = bike;
  // A level starts with the pedals up, whatever was held when the last scene went.
  engine().input().release_controls();
  myRigidbody = player->get_component<RigidBody>();
  cameraSwitchView = bike->bikeSetting.cameraSwitchView;
  BikerMan = bike->bikeSetting.bikerMan;
}

void BikeCamera::on_frame() {
  SceneObject* followed = target.get();
  if (!followed) return;
  bikeScript = followed->get_component<BikeControl>();
  myRigidbody = followed->get_component<RigidBody>();
  if (!bikeScript) throw SceneError("\"" + followed->path() + "\" has no BikeControl to follow");

  const InputState& input = engine().input();
  if (input.button_pressed("ResetBus")) RestBike();
  if (input.button_pressed("Reload")) {
    SceneManager& scenes = engine().scenes();
    // Scenes outside the build list (the test drive) reload by name.
    if (scenes.active_build_index() >= 0) {
      scenes.load(scenes.active_build_index());
    } else {
      scenes.load(std::string_view(scenes.active().name));
    }
  }
  if (input.button_pressed("PoliceLights")) PoliceLightSwitch();

  const float dt = engine().clock().delta_time();
  if (restTime != 0.0f) restTime = math::move_towards(restTime, 0.0f, dt);
  ShowBikeUI();
  if (Camera* camera = get_component<Camera>()) {
    camera->fieldOfView = math::clamp(bikeScript->speed / 10.0f + 60.0f, 60.0f, 90.0f);
    camera->follows = *followed;  // drawn with the vehicle between physics steps
  }
  if (input.button_pressed("CameraView")) CameraSwitch();
  place_camera(dt);
}

void BikeCamera::place_camera(float dt) {
  Transform& self = transform();
  // Crash mode wins over the selected view. The camera stays where it is and only turns towards
  // the rider.
  if (bikeScript->crash) {
    Vec3 look = BikerMan->transform().position() - self.position();
    self.set_rotation(math::look_rotation(look));
    return;
  }
  if (Switch > 0) {
    // Switch counts fixed views from 1 and the list from 0. CameraSwitch keeps Switch within the
    // list's size; at() throws if the list has since become shorter.
    const Transform& view = cameraSwitchView.at(static_cast<size_t>(Switch - 1))->transform();
    self.set_position(view.position());  // the position jumps, the rotation follows
    self.set_rotation(blend(self.rotation(), view.rotation(), dt * 5.0f));
    return;
  }
  const Transform& followed = target->transform();
  // yVelocity carries the smoothing speed from one frame to the next, so it must not be reset
  // between calls. Only the heading is smoothed; the pitch is the fixed Angle and the roll is 0.
  float yaw = math::smooth_damp_angle(self.euler_angles().y, followed.euler_angles().y, yVelocity, smooth,
                                      math::kInfinity, dt);
  self.set_rotation(math::euler(Angle, yaw, 0.0f));
  // Backwards along the view. With a pitch of 20 degrees and a distance of 5 m the camera ends
  // about 4.7 m behind the pivot and 1.7 m above it.
  Vec3 dir = self.rotation() * Vec3(0, 0, -1);
  Vec3 pivot = followed.position() + Vec3(0, height, 0);
  float d = AdjustLineOfSight(pivot, dir);
  self.set_position(pivot + dir * d);
}

float BikeCamera::AdjustLineOfSight(Vec3 pivot, Vec3 dir) const {
  RaycastHit hit;
  if (Physics::raycast(pivot, dir, hit, distance, static_cast<physics::LayerMask>(lineOfSightMask)))
    return hit.distance;  // on the obstacle's surface
  return distance;
}

void BikeCamera::CameraSwitch() {
  ++Switch;
  // With two fixed views the sequence is 0, 1, 2, 0. With none, Switch returns to 0 at once and
  // the chase view stays.
  if (Switch > static_cast<int>(cameraSwitchView.size())) Switch = 0;
}

void BikeCamera::PoliceLightSwitch() {
  const ComponentType* type = registry().find("PoliceLights");
  if (!type) return;  // no such effect in this build: no police lights
  SceneObject* followed = target.get();
  Component* lights = followed ? followed->get_component(*type) : nullptr;
  if (!lights) return;
  PLValue = PLValue + 1 < 2 ? PLValue + 1 : 0;
  SetBoolField set("activeLight", PLValue == 1);
  lights->fields(set);
}

void BikeCamera::RestBike() {
  if (restTime != 0.0f) return;  // once every two seconds
  RigidBody& body = *myRigidbody;
  body.add_force({0.0f, kResetLift, 0.0f}, ForceMode::Force);
  // Pitch and roll are set to zero; only the heading is kept, taken from the camera and not from
  // the vehicle.
  body.move_rotation(math::euler(0.0f, transform().euler_angles().y, 0.0f));  // the camera's heading
  restTime = kResetCoolDown;
}

void BikeCamera::ShowBikeUI() {
  const BikeControl& bike = *bikeScript;
  gearst = bike.currentGear;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", static_cast<int>(shown_kmh()));
  BikeUI.speedText->text = digits;

  UiText& gear = *BikeUI.GearText;
  if (bike.bikeSetting.automaticGear) {
    if (gearst >= 1 && bike.speed > 1.0f) {
      gear.color = kGreen;
      std::snprintf(digits, sizeof digits, "%d", gearst);
      gear.text = digits;
    } else if (bike.speed > 1.0f) {
      gear.color = kRed;
      gear.text = "R";
    } else {
      gear.color = kWhite;
      gear.text = "N";  // at rest, whatever the gear
    }
  } else if (bike.NeutralGear) {
    gear.color = kWhite;
    gear.text = "N";
  } else if (bike.currentGear == 0) {
    gear.color = kRed;
    gear.text = "R";
  } else {
    gear.color = kGreen;
    std::snprintf(digits, sizeof digits, "%d", bike.currentGear);
    gear.text = digits;
  }

  // 175 at rest, sweeping to -90 at 5300 rpm and stopping there.
  thisAngle = math::clamp(bike.motorRPM / 20.0f - 175.0f, -180.0f, 90.0f);
  BikeUI.tachometerNeedle->transform().set_rotation(math::angle_axis(-thisAngle, Vec3(0, 0, 1)));
  BikeUI.barShiftGUI->transform().set_local_scale({bike.powerShift / 100.0f, 1.0f, 1.0f});
}

float BikeCamera::shown_kmh() const {
  // The bus's own speed figure (2.7 x m/s) drives the view and the gearbox; a player reads km/h.
  const float metres_per_second =
      myRigidbody ? glm::length(myRigidbody->velocity()) : bikeScript->speed / kBusSpeedPerMetrePerSecond;
  return metres_per_second * kKmhPerMetrePerSecond;
}

// The relay writes the on-screen controls of the input state, which the followed bus reads at its
// next physics step. Before the camera has found its bus a call fails and changes nothing.
void BikeCamera::relay(const char* control, float value) {
  if (!bikeScript) throw SceneError("BikeCamera: the touch relay has no bus to drive yet");
  engine().input().set_control(control, value);
}
void BikeCamera::BikeAccelForward(float amount) { relay(touch_controls::kAccelForward, amount); }
void BikeCamera::BikeAccelBack(float amount) { relay(touch_controls::kAccelBack, amount); }
void BikeCamera::BikeSteer(float amount) { relay(touch_controls::kSteer, amount); }
void BikeCamera::BikeHandBrake(bool HBrakeing) { relay(touch_controls::kHandBrake, HBrakeing ? 1.0f : 0.0f); }
void BikeCamera::BikeShift(bool Shifting) { relay(touch_controls::kBoost, Shifting ? 1.0f : 0.0f); }
void BikeCamera::BikeHorn(bool held) { relay(touch_controls::kHorn, held ? 1.0f : 0.0f); }

// ---- RearLookAt ----------------------------------------------------------------------------------

void RearLookAt::fields(FieldVisitor& v) {
  v("target", target);
  v("position", position);
}

void RearLookAt::on_frame() {
  // Own position minus the target's gives the direction away from it: at (0, 2, -5) with the
  // target at the origin and no shift, the object looks along (0, 2, -5). Both positions are
  // local, so the result is a local rotation too.
  Vec3 away = transform().local_position() - target->transform().local_position() + position;
  transform().set_local_rotation(math::look_rotation(away, Vec3(0, 1, 0)));
}

}  // namespace rr
