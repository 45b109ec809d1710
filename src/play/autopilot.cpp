#include "play/autopilot.h"

#include <cmath>
#include <string>

#include "platform/core/engine.h"
#include "platform/physics/physics_components.h"
#include "platform/present/ui/ui_system.h"
#include "play/car_collision.h"
#include "progress/progress_keys.h"

namespace rr {

namespace {
constexpr int kIslandKey = 1000;
constexpr int kRingKey = 2000;
Vec3 flat(Vec3 v) { return Vec3(v.x, 0, v.z); }
}  // namespace

void Autopilot::fields(FieldVisitor& v) {
  v("paths", paths);
  v("instructionButtons", instructionButtons);
  v("cruiseSpeed", cruiseSpeed);
  v("cornerSpeed", cornerSpeed);
  v("arrivalSpeed", arrivalSpeed);
  v("braking", braking);
  v("lookAhead", lookAhead);
  v("lookAheadTime", lookAheadTime);
  v("wheelBase", wheelBase);
  v("maxSteerAngle", maxSteerAngle);
}

void Autopilot::on_disable() {
  engine().input().set_axis("Vertical", 0);
  engine().input().set_axis("Horizontal", 0);
}

void Autopilot::press_instruction_buttons() {
  for (const Ref<UiButton>& button : instructionButtons) {
    UiButton* shown = button.get();
    if (!shown || !shown->is_active_and_enabled()) continue;
    UiSystem* ui = engine().system<UiSystem>();
    if (ui && ui->click_on(*shown) == shown) continue;
    shown->run(shown->onClick, "click");  // no UI system (a bare test world): the binding itself
  }
}

bool Autopilot::choose_path(GameObject& bus) {
  const int stage = SelectionState::StageSelection;
  int key = -1;
  const GameObject* path = nullptr;
  if (stage >= 1 && stage <= kTransportLevels) {
    const CarCollision* car = CarCollision::Instance.get();
    if (!car || car->rotateCamera) return false;  // complete: nothing more to drive
    const int first = CarCollision::kRouteStart[static_cast<size_t>(stage - 1)];
    const int leg = 2 * (CarCollision::index - first) + (car->arrowSwitch ? 0 : 1);
    key = stage * 100 + leg;
    if (key != path_key_) path = paths->find_child("Level" + std::to_string(stage) + "/Leg" + std::to_string(leg));
  } else if (stage == kStageRingMode) {
    key = kRingKey;
    if (key != path_key_) path = paths->find_child("RingCourse");
  } else if (stage == kStageIslandMode) {
    // The nearest ring still standing, straight across the sand.
    const Vec3 at = bus.transform().position();
    GameObject* nearest = nullptr;
    float best = 1e30f;
    for (GameObject* ring : engine().find_all_with_tag("Rings")) {
      const float d = glm::length(flat(ring->transform().position() - at));
      if (d < best) {
        best = d;
        nearest = ring;
      }
    }
    if (!nearest) return false;
    key = kIslandKey + static_cast<int>(nearest->slot_id().index);
    if (key != path_key_) {
      path_key_ = key;
      points_ = {at, nearest->transform().position() + glm::normalize(flat(nearest->transform().position() - at)) * 10.0f};
      segment_ = 0;
    }
    return true;
  } else {
    return false;
  }
  if (key != path_key_) {
    if (!path) throw SceneError("autopilot: no street path for stage " + std::to_string(stage));
    points_.clear();
    for (const GameObject* point : path->children()) points_.push_back(point->transform().position());
    if (points_.size() < 2) throw SceneError("autopilot: a street path needs two points: " + path->path());
    path_key_ = key;
    segment_ = 0;
  }
  return true;
}

// The point `distance` along the path past the bus's projection on it.
Vec3 Autopilot::pursuit_point(const Vec3& position, float distance) {
  // Move on while the bus is past the end of the current segment.
  while (segment_ + 2 < points_.size()) {
    const Vec3 a = flat(points_[segment_]), b = flat(points_[segment_ + 1]);
    const Vec3 ab = b - a;
    const float t = glm::dot(flat(position) - a, ab) / std::max(glm::dot(ab, ab), 1e-6f);
    if (t < 1.0f) break;
    ++segment_;
  }
  const Vec3 a = flat(points_[segment_]), b = flat(points_[segment_ + 1]);
  const Vec3 ab = b - a;
  const float length = glm::length(ab);
  float t = glm::dot(flat(position) - a, ab) / std::max(length * length, 1e-6f);
  t = std::clamp(t, 0.0f, 1.0f);
  float left = distance;
  Vec3 at = a + ab * t;
  for (size_t k = segment_ + 1; k < points_.size(); ++k) {
    const Vec3 next = flat(points_[k]);
    const float step = glm::length(next - at);
    if (step >= left) return at + (next - at) * (left / std::max(step, 1e-6f));
    left -= step;
    at = next;
  }
  return flat(points_.back());
}

// Highest speed that still makes the coming turns and the stop at the end.
float Autopilot::planned_speed(size_t segment, const Vec3& position) const {
  float speed = cruiseSpeed;
  float along = glm::length(flat(points_[segment + 1]) - flat(position));
  for (size_t k = segment + 1; k < points_.size(); ++k) {
    const bool last = k + 1 >= points_.size();
    float limit = arrivalSpeed;
    if (!last) {
      const Vec3 in = glm::normalize(flat(points_[k] - points_[k - 1]) + Vec3(1e-6f, 0, 0));
      const Vec3 out = glm::normalize(flat(points_[k + 1] - points_[k]) + Vec3(1e-6f, 0, 0));
      limit = glm::dot(in, out) < 0.8f ? cornerSpeed : cruiseSpeed;
    }
    speed = std::min(speed, std::sqrt(limit * limit + 2.0f * braking * along));
    if (last || along > 80.0f) break;
    along += glm::length(flat(points_[k + 1] - points_[k]));
  }
  return speed;
}

void Autopilot::on_frame() {
  press_instruction_buttons();
  InputState& input = engine().input();
  GameObject* bus = engine().find_with_tag("Player");
  if (!bus || !paths || !choose_path(*bus)) {
    throttle = steering = 0;
    input.set_axis("Vertical", -0.001f);  // hold still (a tiny brake, not a released axis)
    input.set_axis("Horizontal", 0);
    return;
  }
  const Transform& t = bus->transform();
  const Vec3 position = t.position();
  const Vec3 forward = glm::normalize(flat(t.forward()) + Vec3(0, 0, 1e-6f));
  const Vec3 right(forward.z, 0, -forward.x);
  const RigidBody* body = bus->get_component<RigidBody>();
  const float speed = body ? glm::dot(body->velocity(), forward) : 0.0f;
  const float dt = engine().clock().delta_time();

  const Vec3 target = pursuit_point(position, lookAhead + std::max(speed, 0.0f) * lookAheadTime);
  const Vec3 to = target - flat(position);
  const float ahead = glm::dot(to, forward), side = glm::dot(to, right);
  const float d2 = std::max(ahead * ahead + side * side, 1.0f);
  // Pure pursuit: the arc through the target; a target behind means turning round, full lock.
  const float steer_degrees = ahead > 0 ? math::degrees(std::atan(2.0f * side * wheelBase / d2))
                                        : (side >= 0 ? maxSteerAngle : -maxSteerAngle);
  targetSpeed = planned_speed(segment_, position);
  if (ahead < 0) targetSpeed = cornerSpeed;  // the target is behind: turn round slowly

  // Stuck (pinned against a car or a wall, barely moving for a few seconds while pulling): back
  // off with the wheel turned the other way, then try again.
  if (reverse_seconds_ > 0) {
    reverse_seconds_ -= dt;
    throttle = -1;
    steering = -math::clamp(steer_degrees / maxSteerAngle, -1.0f, 1.0f);
    check_position_ = position;
    check_seconds_ = 0;
  } else {
    steering = math::clamp(steer_degrees / maxSteerAngle, -1.0f, 1.0f);
    throttle = math::clamp((targetSpeed - speed) * 0.6f, -1.0f, 1.0f);
    check_seconds_ += dt;
    if (throttle < 0.5f) {
      check_position_ = position;
      check_seconds_ = 0;
    } else if (check_seconds_ > kStuckCheckSeconds) {
      if (glm::length(flat(position - check_position_)) < kStuckDistance) reverse_seconds_ = kReverseSeconds;
      check_position_ = position;
      check_seconds_ = 0;
    }
  }
  input.set_axis("Vertical", throttle == 0 ? 0.001f : throttle);
  input.set_axis("Horizontal", steering == 0 ? 0.001f : steering);
}

}  // namespace rr
