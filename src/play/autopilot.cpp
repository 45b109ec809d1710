#include "play/autopilot.h"

#include <cmath>
#include <string>

#include "platform/core/engine.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_system.h"
#include "platform/present/ui/ui_system.h"
#include "play/car_collision.h"
#include "progress/progress_keys.h"
#include "traffic/traffic_car.h"
#include "vehicle/bike_control.h"
#include "vehicle/touch_controls.h"

namespace rr {

namespace {
constexpr int kIslandKey = 1000;
constexpr int kRingKey = 2000;
constexpr int kBusLayer = 8;
constexpr int kBarrierLayer = 9;  // the traffic's stop barriers: the bus passes them
constexpr float kHalfBus = 5.5f;  // m from the bus's centre to its front, longest bus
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
  v("approachDistance", approachDistance);
  v("followGap", followGap);
  v("cornerGrip", cornerGrip);
}

void Autopilot::on_disable() { send(0, 0); }

void Autopilot::send(float vertical, float horizontal) {
  InputState& input = engine().input();
  const SceneObject* bus = bus_.get();
  const BikeControl* control = bus ? bus->get_component<BikeControl>() : nullptr;
  if (control && control->controlMode == ControlMode::touch) {
    // A bus in touch control reads the on-screen pedals and steering: press them as far as a held
    // axis would go, the forward pedal for positive throttle and the brake pedal for negative.
    input.set_control(touch_controls::kAccelForward, vertical > 0 ? vertical : 0);
    input.set_control(touch_controls::kAccelBack, vertical < 0 ? vertical : 0);
    input.set_control(touch_controls::kSteer, horizontal);
    return;
  }
  input.set_axis("Vertical", vertical);
  input.set_axis("Horizontal", horizontal);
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

bool Autopilot::choose_path(SceneObject& bus) {
  const int stage = SelectionState::StageSelection;
  int key = -1;
  const SceneObject* path = nullptr;
  if (stage >= 1 && stage <= kTransportLevels) {
    const CarCollision* car = CarCollision::Instance.get();
    if (!car || car->rotateCamera) return false;  // complete: nothing more to drive
    const int first = level_table::transport_level(stage)->route_start;
    const int leg = 2 * (CarCollision::index - first) + (car->arrowSwitch ? 0 : 1);
    key = stage * 100 + leg;
    if (key != path_key_) path = paths->find_child("Level" + std::to_string(stage) + "/Leg" + std::to_string(leg));
  } else if (stage == kStageRingMode) {
    key = kRingKey;
    if (key != path_key_) path = paths->find_child("RingCourse");
  } else if (stage == kStageIslandMode) {
    // The nearest ring still standing, straight across the sand.
    const Vec3 at = bus.transform().position();
    SceneObject* nearest = nullptr;
    float best = 1e30f;
    for (SceneObject* ring : engine().find_all_with_tag("Rings")) {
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
    for (const SceneObject* point : path->children()) points_.push_back(point->transform().position());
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

// Highest speed that still makes the coming turns and the stop at the end. A turn's speed comes
// from its curvature (the heading change over the path around the point) and `cornerGrip`.
float Autopilot::planned_speed(size_t segment, const Vec3& position) const {
  float speed = cruiseSpeed;
  float along = glm::length(flat(points_[segment + 1]) - flat(position));
  for (size_t k = segment + 1; k < points_.size(); ++k) {
    const bool last = k + 1 >= points_.size();
    float limit = arrivalSpeed;
    if (!last) {
      const Vec3 in = flat(points_[k] - points_[k - 1]), out = flat(points_[k + 1] - points_[k]);
      const float lengths = 0.5f * (glm::length(in) + glm::length(out));
      const float cosine = glm::dot(in, out) / std::max(glm::length(in) * glm::length(out), 1e-6f);
      const float angle = std::acos(math::clamp(cosine, -1.0f, 1.0f));
      const float curvature = angle / std::max(lengths, 1.0f);
      limit = curvature > 1e-4f ? math::clamp(std::sqrt(cornerGrip / curvature), cornerSpeed, cruiseSpeed) : cruiseSpeed;
    }
    speed = std::min(speed, std::sqrt(limit * limit + 2.0f * braking * along));
    if (last || along > 80.0f) break;
    along += glm::length(flat(points_[k + 1] - points_[k]));
  }
  return speed;
}

// Metres of path ahead before it turns more than 20 degrees away from the current segment.
float Autopilot::straight_ahead(const Vec3& position) const {
  const Vec3 heading = glm::normalize(flat(points_[segment_ + 1] - points_[segment_]) + Vec3(1e-6f, 0, 0));
  float along = glm::length(flat(points_[segment_ + 1]) - flat(position));
  for (size_t k = segment_ + 1; k + 1 < points_.size(); ++k) {
    const Vec3 out = flat(points_[k + 1] - points_[k]);
    if (glm::dot(heading, out) < 0.94f * glm::length(out)) break;
    along += glm::length(out);
  }
  return along;
}

// No body in the lane to the left for the length of an overtake.
bool Autopilot::left_lane_clear(const SceneObject& bus, const Drive& d) const {
  const physics::LayerMask mask = ~(physics::layer_bit(kBusLayer) | physics::layer_bit(kBarrierLayer));
  for (float back : {-kHalfBus, 0.0f, kHalfBus}) {
    const Vec3 from = d.position + Vec3(0, 1.0f, 0) - d.right * kOvertakeOffset + d.forward * back;
    RaycastHit hit;
    if (Physics::raycast(from, d.forward, hit, 45.0f, mask, QueryTriggerInteraction::Ignore) && hit.rigidbody &&
        &hit.rigidbody->object() != &bus)
      return false;
  }
  return true;
}

// The object the current transport leg ends at: the pick-up box to bump or the drop point.
SceneObject* Autopilot::current_goal() const {
  const int stage = SelectionState::StageSelection;
  const CarCollision* car = CarCollision::Instance.get();
  if (stage < 1 || stage > kTransportLevels || !car) return nullptr;
  const auto& goals = car->arrowSwitch ? car->pickUpBoxes : car->dropBoxes;
  const auto entry = static_cast<size_t>(CarCollision::index);
  return entry < goals.size() ? goals[entry].get() : nullptr;
}

// Metres of path left from the bus's projection on the current segment to the end.
float Autopilot::remaining_path(const Vec3& position) const {
  float left = glm::length(flat(points_[segment_ + 1]) - flat(position));
  for (size_t k = segment_ + 1; k + 1 < points_.size(); ++k) left += glm::length(flat(points_[k + 1] - points_[k]));
  return left;
}

// Distance from the bus's front to the nearest moving body (a car) in its lane ahead, or infinity;
// `oncoming` tells whether that body faces the bus (the bus is on the wrong side), `blocker` is it.
float Autopilot::traffic_ahead(const SceneObject& bus, const Drive& d, bool& oncoming, const RigidBody** blocker) const {
  const physics::LayerMask mask = ~(physics::layer_bit(kBusLayer) | physics::layer_bit(kBarrierLayer));
  const float reach = followGap + 4.0f + std::max(d.speed, 0.0f) * 2.5f;
  float nearest = math::kInfinity;
  for (float side : {-1.0f, 0.0f, 1.0f}) {
    const Vec3 from = d.position + Vec3(0, 1.0f, 0) + d.right * side;
    RaycastHit hit;
    if (!Physics::raycast(from, d.forward, hit, kHalfBus + reach, mask, QueryTriggerInteraction::Ignore)) continue;
    if (!hit.rigidbody || &hit.rigidbody->object() == &bus) continue;  // buildings, boxes: the path avoids them
    if (hit.distance - kHalfBus < nearest) {
      nearest = hit.distance - kHalfBus;
      oncoming = glm::dot(flat(hit.rigidbody->object().transform().forward()), d.forward) < -0.5f;
      *blocker = hit.rigidbody;
    }
  }
  return nearest;
}

// Whether the look-ahead of a traffic car (its probe, turned with its wheels) reaches the bus's
// outline: the car then waits for the bus.
bool Autopilot::probe_reaches_bus(const RigidBody& body, const Drive& d) const {
  const TrafficCar* car = body.object().get_component<TrafficCar>();
  if (!car || !car->mRayC) return false;
  const Transform& probe = car->mRayC->transform();
  const Vec3 heading = glm::normalize(flat(probe.forward()) + Vec3(0, 0, 1e-6f));
  const Vec3 origin = flat(probe.position());
  constexpr float kHalfWidth = 1.5f, kStep = 0.25f;
  for (float along = 0; along <= TrafficCar::kProbeLength + 0.5f; along += kStep) {
    const Vec3 p = origin + heading * along - flat(d.position);
    if (std::abs(glm::dot(p, d.forward)) <= kHalfBus && std::abs(glm::dot(p, d.right)) <= kHalfWidth) return true;
  }
  return false;
}

// No body within a few metres behind the bus: it can back away.
bool Autopilot::way_back_clear(const SceneObject& bus, const Drive& d) const {
  const physics::LayerMask mask = ~(physics::layer_bit(kBusLayer) | physics::layer_bit(kBarrierLayer));
  for (float side : {-1.0f, 0.0f, 1.0f}) {
    const Vec3 from = d.position + Vec3(0, 1.0f, 0) + d.right * side;
    RaycastHit hit;
    if (Physics::raycast(from, -d.forward, hit, kHalfBus + 6.0f, mask, QueryTriggerInteraction::Ignore) &&
        !(hit.rigidbody && &hit.rigidbody->object() == &bus))
      return false;
  }
  return true;
}

// Where it steers for on the path, and the speed the path allows there; beside the lane while
// it overtakes.
Vec3 Autopilot::aim_along_path(const Drive& d, float dt) {
  const Vec3 position = d.position;
  Vec3 target = pursuit_point(position, lookAhead + std::max(d.speed, 0.0f) * lookAheadTime);
  targetSpeed = planned_speed(segment_, position);
  if (overtake_seconds_ > 0) {
    overtake_seconds_ -= dt;
    target += d.right * (dodge_right_ ? kOvertakeOffset : -kOvertakeOffset);
    // Back in lane before a turn (steering round a standing car goes on: it is in the way).
    if (!dodge_right_ && !steering_round_ && straight_ahead(position) < 20.0f) overtake_seconds_ = 0;
  }
  return target;
}

// The final approach: drive at the goal itself; gone past it, back into it (or, when backing
// gets nowhere, come round to it forwards). True while it backs to the goal.
bool Autopilot::approach_goal(const Drive& d, float dt, Vec3& target) {
  const Vec3 position = d.position;
  bool backing_to_goal = false;
  circle_seconds_ = std::max(circle_seconds_ - dt, 0.0f);
  if (const SceneObject* goal = current_goal(); goal && reverse_seconds_ <= 0) {
    const Vec3 at = flat(goal->transform().position());
    const Vec3 to_goal = at - flat(position);
    const float distance = glm::length(to_goal);
    if (distance < approachDistance && remaining_path(position) < approachDistance + 15.0f) {
      const float ahead_of_front = glm::dot(to_goal, d.forward) - kHalfBus;
      if (ahead_of_front > -1.0f || circle_seconds_ > 0) {
        target = at;
        targetSpeed = std::min(targetSpeed, std::sqrt(arrivalSpeed * arrivalSpeed + 2.0f * braking * distance));
      } else {
        backing_to_goal = true;
        backing_seconds_ += dt;
        if (backing_seconds_ > kBackingSeconds) {  // something is in the way: come round again
          backing_seconds_ = 0;
          circle_seconds_ = kCircleSeconds;
        }
        const float side = glm::dot(to_goal, d.right);
        steering = math::clamp(side / 4.0f, -1.0f, 1.0f);  // backing: the tail goes the way the wheel turns
        targetSpeed = -arrivalSpeed;
      }
    }
  }
  return backing_to_goal;
}

// Traffic ahead: keep a gap that allows stopping; waiting too long, overtake, make room or steer
// round.
void Autopilot::keep_clear_of_traffic(const SceneObject& bus, const Drive& d, float dt) {
  const Vec3 position = d.position;
  bool oncoming = false;
  const RigidBody* blocker = nullptr;
  const float gap = traffic_ahead(bus, d, oncoming, &blocker);
  bool standoff = false;
  if (gap < math::kInfinity) {
    const float room = std::max(gap - followGap, 0.0f);
    targetSpeed = std::min(targetSpeed, std::sqrt(2.0f * braking * room));
    if (room < 1.0f && std::abs(d.speed) < 1.0f) {
      blocked_seconds_ += dt;
      standoff = blocker && glm::length(blocker->velocity()) < 0.5f && probe_reaches_bus(*blocker, d);
    }
  } else {
    blocked_seconds_ = 0;
  }
  standoff_seconds_ = standoff ? standoff_seconds_ + dt : 0.0f;
  // A car facing the bus means the bus is on its side of the street: move right, out of its way.
  // A car ahead going the same way is passed on the left when that lane is free.
  const bool room_to_pass = straight_ahead(position) > 70.0f;
  if (standoff_seconds_ > kStandoffSeconds) {
    // The car waits for the bus: make room for it, or, met again soon (or boxed in behind),
    // steer round it on the side away from it.
    // A car straight ahead counts as on the left: going round it, the bus keeps right.
    const Vec3 to_car = flat(blocker->object().transform().position() - position);
    standoff_side_ = glm::dot(to_car, d.right) > 1.0f ? 1.0f : -1.0f;
    standoff_car_ = &blocker->object();
    if (since_standoff_ < kRepeatSeconds || !way_back_clear(bus, d)) {
      dodge_right_ = standoff_side_ < 0;
      steering_round_ = true;
      overtake_seconds_ = kOvertakeSeconds;
    } else {
      backoff_seconds_ = kBackoffSeconds;
      round_after_backoff_ = false;
    }
    since_standoff_ = 0;
    standoff_seconds_ = 0;
    ++standoffs;
    blocked_seconds_ = 0;
  } else if ((oncoming && blocked_seconds_ > kDodgeSeconds) ||
             (blocked_seconds_ > kBlockedSeconds && room_to_pass && left_lane_clear(bus, d))) {
    blocked_seconds_ = 0;
    dodge_right_ = oncoming;
    steering_round_ = false;
    overtake_seconds_ = kOvertakeSeconds;
  } else if (blocked_seconds_ > kBlockedSeconds && blocker && glm::length(blocker->velocity()) < 0.5f) {
    // Longer than any red light: the car ahead is stuck (against a kerb, in a knot of cars in a
    // turn). Steer round it on the side away from it.
    // Turn in from a few metres back when there is room behind.
    const Vec3 to_car = flat(blocker->object().transform().position() - position);
    blocked_seconds_ = 0;
    standoff_side_ = glm::dot(to_car, d.right) >= 0 ? 1.0f : -1.0f;
    dodge_right_ = standoff_side_ < 0;
    steering_round_ = true;
    if (way_back_clear(bus, d)) {
      backoff_seconds_ = kBackoffSeconds;
      round_after_backoff_ = true;
    } else {
      overtake_seconds_ = kOvertakeSeconds;
    }
  } else if (blocked_seconds_ > 2 * kBlockedSeconds) {
    blocked_seconds_ = 0;
    reverse_seconds_ = kReverseSeconds;  // boxed in: back off and try again
    escape_throttle_ = -1.0f;
  }
}

// Shoved sideways (a car that does not see the bus pushes it along): drive straight out of its
// way instead of going on with a turn or a wait.
void Autopilot::watch_for_shoves(const RigidBody* body, const Drive& d, float dt) {
  const float sideways = body ? std::abs(glm::dot(body->velocity(), d.right)) : 0.0f;
  pushed_seconds_ = sideways > kPushedSpeed ? pushed_seconds_ + dt : 0.0f;
  if (pushed_seconds_ > kPushedSeconds) {
    pushed_seconds_ = 0;
    clear_out_seconds_ = kClearOutSeconds;
  }
}

// Throttle and steering for this frame: clearing out, backing out when stuck, making room in a
// standoff, turning round, or following the path (and checking it is not stuck against something).
void Autopilot::set_controls(const Drive& d, float dt, float steer_degrees, float side, bool turning_round,
                             bool backing_to_goal) {
  const Vec3 position = d.position;
  if (clear_out_seconds_ > 0) {
    clear_out_seconds_ -= dt;
    targetSpeed = arrivalSpeed;
    steering = 0;
    throttle = math::clamp((targetSpeed - d.speed) * 0.6f, -1.0f, 1.0f);
    check_position_ = position;
    check_seconds_ = 0;
  } else if (reverse_seconds_ > 0) {
    reverse_seconds_ -= dt;
    throttle = escape_throttle_;
    steering = -math::clamp(steer_degrees / maxSteerAngle, -1.0f, 1.0f);
    check_position_ = position;
    check_seconds_ = 0;
  } else if (backoff_seconds_ > 0 || hold_seconds_ > 0) {
    // Making room in a standoff: back away with the nose turning from the car, then stand until
    // it has gone (or the wait is over).
    const RigidBody* car = standoff_car_ ? standoff_car_->get_component<RigidBody>() : nullptr;
    if (backoff_seconds_ > 0) {
      backoff_seconds_ -= dt;
      targetSpeed = -arrivalSpeed;
      steering = 0.5f * standoff_side_;  // backing: the tail goes toward the car, the nose away
      if (backoff_seconds_ <= 0) {
        if (round_after_backoff_)
          overtake_seconds_ = kOvertakeSeconds;
        else
          hold_seconds_ = kHoldSeconds;
      }
    } else {
      hold_seconds_ -= dt;
      targetSpeed = 0;
      steering = 0;
      if (!car || glm::length(car->velocity()) > 1.5f) hold_seconds_ = 0;  // it has gone
    }
    throttle = math::clamp((targetSpeed - d.speed) * 0.6f, -1.0f, 1.0f);
    check_position_ = position;
    check_seconds_ = 0;
  } else if (turning_round) {
    const bool backing = turn_seconds_ < kTurnMoveSeconds;
    const float toward = side >= 0 ? 1.0f : -1.0f;
    targetSpeed = backing ? -arrivalSpeed : arrivalSpeed;
    steering = backing ? -toward : toward;
    throttle = math::clamp((targetSpeed - d.speed) * 0.6f, -1.0f, 1.0f);
    check_position_ = position;
    check_seconds_ = 0;
  } else {
    if (!backing_to_goal) steering = math::clamp(steer_degrees / maxSteerAngle, -1.0f, 1.0f);
    throttle = math::clamp((targetSpeed - d.speed) * 0.6f, -1.0f, 1.0f);
    check_seconds_ += dt;
    if (std::abs(throttle) < 0.5f) {
      check_position_ = position;
      check_seconds_ = 0;
    } else if (check_seconds_ > kStuckCheckSeconds) {
      if (glm::length(flat(position - check_position_)) < kStuckDistance) {
        reverse_seconds_ = kReverseSeconds;
        escape_throttle_ = throttle > 0 ? -1.0f : 1.0f;  // the other way from the one that got nowhere
      }
      check_position_ = position;
      check_seconds_ = 0;
    }
  }
}

void Autopilot::on_frame() {
  press_instruction_buttons();
  SceneObject* bus = bus_.get();
  if (!bus || !bus->active_in_hierarchy() || !bus->compare_tag("Player")) {  // the search walks the scene
    bus = engine().find_with_tag("Player");
    bus_ = bus;
  }
  if (!bus || !paths || !choose_path(*bus)) {
    throttle = steering = 0;
    send(-0.001f, 0);  // hold still (a tiny brake, not a released axis)
    return;
  }
  const Transform& t = bus->transform();
  Drive d;
  d.position = t.position();
  d.forward = glm::normalize(flat(t.forward()) + Vec3(0, 0, 1e-6f));
  d.right = Vec3(d.forward.z, 0, -d.forward.x);
  const RigidBody* body = bus->get_component<RigidBody>();
  d.speed = body ? glm::dot(body->velocity(), d.forward) : 0.0f;
  const float dt = engine().clock().delta_time();
  const Vec3 position = d.position;

  Vec3 target = aim_along_path(d, dt);
  const bool backing_to_goal = approach_goal(d, dt, target);

  const Vec3 to = target - flat(position);
  const float ahead = glm::dot(to, d.forward), side = glm::dot(to, d.right);
  const float d2 = std::max(ahead * ahead + side * side, 1.0f);
  // The arc it is on now bounds the speed too: coming out of a turn still turned (or off the
  // path), it must not speed up before it points along the street again, or it runs wide into
  // the oncoming lane.
  if (const float arc = std::abs(2.0f * side / d2); arc > 1e-4f && !backing_to_goal)
    targetSpeed = std::min(targetSpeed, std::max(cornerSpeed, std::sqrt(cornerGrip / arc)));
  // Pure pursuit: the arc through the target; a target behind means turning round, full lock.
  const float steer_degrees = ahead > 0 ? math::degrees(std::atan(2.0f * side * wheelBase / d2))
                                        : (side >= 0 ? maxSteerAngle : -maxSteerAngle);
  // The target is well behind: turn round in several moves, backing with the wheel turned away
  // from it, then pulling forward toward it, until it is ahead again.
  const bool turning_round = !backing_to_goal && ahead < 0.3f * std::sqrt(d2);
  if (turning_round) {
    turn_seconds_ += dt;
    if (turn_seconds_ > 2 * kTurnMoveSeconds) turn_seconds_ = 0;
  } else {
    turn_seconds_ = 0;
  }

  // Traffic ahead: keep a gap that allows stopping; waiting too long, overtake.
  since_standoff_ += dt;
  if (!backing_to_goal && overtake_seconds_ <= 0 && backoff_seconds_ <= 0 && hold_seconds_ <= 0)
    keep_clear_of_traffic(*bus, d, dt);

  watch_for_shoves(body, d, dt);

  // Stuck (pinned against a car or a wall, barely moving for a few seconds while pulling): back
  // off with the wheel turned the other way, then try again.
  if (!backing_to_goal) backing_seconds_ = 0;
  set_controls(d, dt, steer_degrees, side, turning_round, backing_to_goal);
  send(throttle == 0 ? 0.001f : throttle, steering == 0 ? 0.001f : steering);
}

}  // namespace rr
