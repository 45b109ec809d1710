/*
 * Stateless helpers for vectors, angles and rotations, with angles in degrees at the interface.
 * The angle functions build on repeat and delta_angle, which find the short way around the circle;
 * the rotation functions normalize their inputs where needed and return a fallback for zero-length
 * vectors. Only smooth_damp carries something between calls, through the velocity that the caller
 * keeps.
 */
#include "platform/core/math.h"

#include <glm/gtx/quaternion.hpp>

#include <algorithm>

namespace rr::math {

Vec3 move_towards(const Vec3& a, const Vec3& b, float max_distance) {
  Vec3 to = b - a;
  float distance = glm::length(to);
  // Returns b itself, so repeated steps arrive exactly. The zero test matters for a negative
  // max_distance, where the division would otherwise be by 0.
  if (distance <= max_distance || distance == 0.0f) return b;
  return a + to / distance * max_distance;
}

float repeat(float x, float length) {
  if (length <= 0.0f) return 0.0f;
  // floor makes negative input wrap upward: repeat(-30, 360) is -30 + 360 = 330.
  float wrapped = x - std::floor(x / length) * length;
  // Rounding can land exactly on length for tiny negative x; keep the half-open range.
  if (wrapped >= length || wrapped < 0.0f) wrapped = 0.0f;
  return wrapped;
}

float delta_angle(float a, float b) {
  float delta = repeat(b - a, 360.0f);
  // The result lies above -180 and up to 180: from 350 to 10 it is 20, from 10 to 350 it is 340 -
  // 360 = -20.
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

// The result is not wrapped: halfway from 350 to 10 is 360, not 0.
float lerp_angle(float a, float b, float t) { return a + delta_angle(a, b) * clamp01(t); }

float move_towards_angle(float a, float b, float max_delta) {
  float delta = delta_angle(a, b);
  if (-max_delta < delta && delta < max_delta) return b;
  // Aims at the equivalent of b nearest to a, such as 380 for a step from 350 toward 20, so it
  // crosses zero the short way.
  return move_towards(a, a + delta, max_delta);
}

// A critically damped spring: pass the same velocity variable on each call, as it is both read and
// updated.
float smooth_damp(float current, float target, float& velocity, float smooth_time, float max_speed,
                  float delta_time) {
  smooth_time = std::max(0.0001f, smooth_time);
  float omega = 2.0f / smooth_time;
  float x = omega * delta_time;
  // A polynomial approximation of exp(-x), which stays between 0 and 1 for long frames too.
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float original_target = target;
  float max_change = max_speed * smooth_time;
  // Limits speed by limiting the distance: with max_speed 10 and smooth_time 0.5, the spring sees
  // at most 5 units.
  change = clamp(change, -max_change, max_change);
  target = current - change;
  float temp = (velocity + omega * change) * delta_time;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // Never overshoot the original target.
  if ((original_target - current > 0.0f) == (output > original_target)) {
    output = original_target;
    velocity = delta_time > 0.0f ? (output - original_target) / delta_time : 0.0f;
  }
  return output;
}

float smooth_damp_angle(float current, float target, float& velocity, float smooth_time,
                        float max_speed, float delta_time) {
  // Moves the target within half a turn of current, so 350 toward 10 becomes 350 toward 370.
  target = current + delta_angle(current, target);
  return smooth_damp(current, target, velocity, smooth_time, max_speed, delta_time);
}

Quat angle_axis(float degrees_, const Vec3& axis) {
  float length = glm::length(axis);
  if (length == 0.0f) return Quat(1, 0, 0, 0);
  return glm::angleAxis(radians(degrees_), axis / length);
}

Quat euler(float x, float y, float z) {
  // The rightmost factor applies first: z, then x, then y. to_euler relies on this order.
  return angle_axis(y, Vec3(0, 1, 0)) * angle_axis(x, Vec3(1, 0, 0)) * angle_axis(z, Vec3(0, 0, 1));
}

Vec3 to_euler(const Quat& q) {
  // R = Ry * Rx * Rz; glm matrices are column-major, so R(row, col) = m[col][row].
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // Rounding can push the sine slightly past 1, where asin gives NaN.
  float sin_x = clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sin_x);
  float y, z;
  if (std::fabs(sin_x) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {  // looking straight up or down: roll folds into yaw
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return {repeat(degrees(x), 360.0f), repeat(degrees(y), 360.0f), repeat(degrees(z), 360.0f)};
}

Quat look_rotation(const Vec3& forward, const Vec3& up) {
  float length = glm::length(forward);
  if (length < 1e-6f) return Quat(1, 0, 0, 0);
  Vec3 z = forward / length;
  Vec3 x = glm::cross(up, z);
  if (glm::length(x) < 1e-6f) {  // forward parallel to up: any perpendicular will do
    // Picks a world axis that is not close to z, so the cross product cannot vanish.
    x = glm::cross(std::fabs(z.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0), z);
  }
  x = glm::normalize(x);
  // Recomputed from z and x, so up need not be perpendicular to forward.
  Vec3 y = glm::cross(z, x);
  return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

Quat from_to_rotation(const Vec3& from, const Vec3& to) {
  if (glm::length(from) < 1e-6f || glm::length(to) < 1e-6f) return Quat(1, 0, 0, 0);
  return glm::rotation(glm::normalize(from), glm::normalize(to));
}

Quat slerp(const Quat& a, const Quat& b, float t) {
  t = clamp01(t);
  // q and -q are the same rotation, so flipping the sign only changes the path.
  Quat target = glm::dot(a, b) < 0.0f ? -b : b;  // the shorter arc
  return glm::normalize(glm::slerp(a, target, t));
}

float angle(const Quat& a, const Quat& b) {
  // The dot product is the cosine of half the angle, hence the factor 2; the absolute value treats
  // q and -q as equal.
  float d = std::min(std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
  return degrees(2.0f * std::acos(d));
}

Quat rotate_towards(const Quat& from, const Quat& to, float max_degrees) {
  float total = angle(from, to);
  if (total <= 0.0f) return to;
  // With 90 degrees to go and a limit of 30, t is 1/3.
  return slerp(from, to, std::min(1.0f, max_degrees / total));
}

float angle(const Vec3& from, const Vec3& to) {
  float denominator = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  if (denominator < 1e-15f) return 0.0f;
  return degrees(std::acos(clamp(glm::dot(from, to) / denominator, -1.0f, 1.0f)));
}

float signed_angle(const Vec3& from, const Vec3& to, const Vec3& axis) {
  float unsigned_angle = angle(from, to);
  // Turning from +z to +x about +y gives +90. Parallel and opposite vectors have a zero cross
  // product and keep the positive sign.
  return glm::dot(axis, glm::cross(from, to)) < 0.0f ? -unsigned_angle : unsigned_angle;
}

Vec3 project_on_plane(const Vec3& v, const Vec3& plane_normal) {
  float n2 = glm::dot(plane_normal, plane_normal);
  if (n2 < 1e-15f) return v;
  // Dividing by the squared length means the normal need not be a unit vector.
  return v - plane_normal * (glm::dot(v, plane_normal) / n2);
}

Vec3 rotate_point_around(const Vec3& point, const Vec3& pivot, const Vec3& axis, float degrees_) {
  return pivot + angle_axis(degrees_, axis) * (point - pivot);
}

}  // namespace rr::math
