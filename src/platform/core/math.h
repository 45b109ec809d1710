#pragma once
// Engine math on GLM with the game's conventions: left-handed, y up, +z forward, +x right;
// angles in degrees; rotations from Euler angles apply z, then x, then y. The quaternion algebra is
// the usual one; handedness only matters where the renderer converts to GL (one place there).

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>

namespace rr {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

namespace math {

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

inline float clamp(float x, float lo, float hi) {
  // Checks lo first: when lo > hi a value below lo gives lo and any other value gives hi.
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}
inline int clamp(int x, int lo, int hi) {
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}
inline float clamp01(float x) { return clamp(x, 0.0f, 1.0f); }

// a + (b - a) * t with t clamped to [0, 1].
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
inline Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * clamp01(t); }
inline float lerp_unclamped(float a, float b, float t) { return a + (b - a) * t; }
inline float inverse_lerp(float a, float b, float value) {
  return a != b ? clamp01((value - a) / (b - a)) : 0.0f;
}

// Moves a toward b by at most max_delta, never past b.
inline float move_towards(float a, float b, float max_delta) {
  if (std::fabs(b - a) <= max_delta) return b;
  return a + (b > a ? max_delta : -max_delta);
}
Vec3 move_towards(const Vec3& a, const Vec3& b, float max_distance);

// Wraps x into [0, length).
float repeat(float x, float length);
// Shortest signed difference from a to b, in (-180, 180].
float delta_angle(float a, float b);
// Interpolates along the shorter arc, t clamped.
float lerp_angle(float a, float b, float t);
float move_towards_angle(float a, float b, float max_delta);

// Critically damped smoothing toward target; velocity is kept by the caller between calls.
float smooth_damp(float current, float target, float& velocity, float smooth_time, float max_speed,
                  float delta_time);
float smooth_damp_angle(float current, float target, float& velocity, float smooth_time,
                        float max_speed, float delta_time);

inline float sign(float x) { return x >= 0.0f ? 1.0f : -1.0f; }  // 0 counts as positive
inline float radians(float degrees) { return degrees * 0.017453292519943295f; }
inline float degrees(float radians) { return radians * 57.29577951308232f; }

// Rotations. Euler angles in degrees, applied about z, then x, then y.
Quat euler(float x, float y, float z);
inline Quat euler(const Vec3& angles) { return euler(angles.x, angles.y, angles.z); }
// Euler angles of q, each in [0, 360).
Vec3 to_euler(const Quat& q);
Quat angle_axis(float degrees, const Vec3& axis);
// Rotation whose +z looks along forward and whose +y leans toward up (identity for a zero forward).
Quat look_rotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));
Quat from_to_rotation(const Vec3& from, const Vec3& to);
// Spherical blend along the shorter arc, t clamped.
Quat slerp(const Quat& a, const Quat& b, float t);
Quat rotate_towards(const Quat& from, const Quat& to, float max_degrees);
float angle(const Quat& a, const Quat& b);                 // degrees between two rotations
float angle(const Vec3& from, const Vec3& to);             // degrees, 0 to 180
float signed_angle(const Vec3& from, const Vec3& to, const Vec3& axis);
Vec3 project_on_plane(const Vec3& v, const Vec3& plane_normal);

// Rotates point about pivot by angle degrees around axis.
Vec3 rotate_point_around(const Vec3& point, const Vec3& pivot, const Vec3& axis, float degrees);

}  // namespace math
}  // namespace rr
