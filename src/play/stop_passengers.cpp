#include "play/stop_passengers.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/math.h"

namespace rr {

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kStride = 0.4f;       // m per step: the gait's sway and bob repeat each step
constexpr float kSwayDegrees = 5.0f;  // side to side while walking
constexpr float kBob = 0.04f;         // m, up at each step
constexpr float kNearStop = 9.0f;     // m: a bus further off has left; the door stays where it was
}  // namespace

void StopPassengers::fields(FieldVisitor& v) {
  v("boarding", boarding);
  v("cue", cue);
  v("walkSpeed", walkSpeed);
  v("between", between);
  v("doorRight", doorRight);
  v("doorForward", doorForward);
}

void StopPassengers::on_create() {
  figures_.clear();
  for (SceneObject* child : object().children()) {
    Figure f;
    f.object = child;
    f.home = child->transform().local_position();
    f.home_yaw = child->transform().local_euler_angles().y;
    // Those who alight here ride in the bus until the drop.
    f.state = boarding ? State::waiting : State::aboard;
    if (!boarding) child->set_active(false);
    figures_.push_back(f);
  }
}

Vec3 StopPassengers::door() {
  if (SceneObject* bus = bus_.get()) {
    const Transform& t = bus->transform();
    const Vec3 at = t.position() + t.right() * doorRight + t.forward() * doorForward;
    const Vec3 stop = object().transform().position();
    if (std::hypot(at.x - stop.x, at.z - stop.z) < kNearStop) last_door_ = at;
  }
  return last_door_;
}

void StopPassengers::start_moving() {
  cued_ = true;
  cued_at_ = engine().clock().time();
  bus_ = engine().find_with_tag("Player");
  // Until the bus is seen near the stop, the door is taken at the kerb in front of the shelter.
  last_door_ = object().transform().transform_point(Vec3(-doorRight - 1.0f, 0.0f, 0.0f));
  door();
}

void StopPassengers::on_frame() {
  SceneObject* shown = cue.get();
  if (!shown) {
    if (!cued_) log::error("StopPassengers on {}: no cue object; the passengers stay where they are", object().path());
    cued_ = true;  // said once
    return;
  }
  const double now = engine().clock().time();
  const bool happened = boarding ? !shown->active_in_hierarchy() : shown->active_in_hierarchy();
  if (happened && !cued_) start_moving();
  const float dt = engine().clock().delta_time();
  for (size_t i = 0; i < figures_.size(); ++i) step_figure(figures_[i], i, dt, now);
}

void StopPassengers::step_figure(Figure& f, size_t index, float dt, double now) {
  const bool its_turn = cued_ && now >= cued_at_ + between * static_cast<double>(index);
  switch (f.state) {
    case State::waiting:
      if (its_turn) {
        f.state = State::boarding;
        f.walked = 0.0f;
      } else {
        pose_idle(f, index, now);
      }
      break;
    case State::boarding:
      if (walk_toward(f, door(), walkSpeed * dt)) {
        f.object->set_active(false);  // in the bus
        f.state = State::aboard;
      }
      break;
    case State::aboard:
      if (!boarding && its_turn) {
        const Vec3 at = door();
        const Vec3 home = object().transform().transform_point(f.home);
        f.object->transform().set_position({at.x, home.y, at.z});
        f.object->set_active(true);
        f.state = State::alighting;
        f.walked = 0.0f;
      }
      break;
    case State::alighting:
      if (walk_toward(f, object().transform().transform_point(f.home), walkSpeed * dt)) f.state = State::standing;
      break;
    case State::standing:
      pose_idle(f, index, now);
      break;
  }
}

// Standing about: a slow turn of the shoulders and a shift of the weight, each figure in its own
// rhythm so that a group never moves in step.
void StopPassengers::pose_idle(Figure& f, size_t index, double now) {
  const float phase = static_cast<float>(index) * 2.1f;
  const float t = static_cast<float>(now);
  const float yaw = f.home_yaw + 7.0f * std::sin(0.45f * t + phase);
  const float roll = 1.5f * std::sin(1.1f * t + phase * 1.7f);
  f.object->transform().set_local_position_and_rotation(f.home, math::euler(0.0f, yaw, roll));
}

bool StopPassengers::walk_toward(Figure& f, const Vec3& target, float distance) {
  Transform& t = f.object->transform();
  const Vec3 home = object().transform().transform_point(f.home);
  Vec3 at = t.position();
  at.y = home.y;
  const float dx = target.x - at.x, dz = target.z - at.z;
  const float left = std::hypot(dx, dz);
  if (left <= distance || left < 1e-4f) {
    t.set_position({target.x, home.y, target.z});
    return true;
  }
  at.x += dx / left * distance;
  at.z += dz / left * distance;
  f.walked += distance;
  const float step = std::sin(f.walked / kStride * kPi);
  const float yaw = std::atan2(dx, dz) * 180.0f / kPi;  // 0 along +z, 90 along +x
  t.set_position_and_rotation({at.x, home.y + kBob * std::fabs(step), at.z}, math::euler(0.0f, yaw, kSwayDegrees * step));
  return false;
}

}  // namespace rr
