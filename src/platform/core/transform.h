#pragma once
// An object's place: local position, rotation and scale relative to its parent, and the world
// values derived from them. Left-handed, y up, +z forward, +x right; Euler angles in degrees,
// applied z, then x, then y, read back in [0, 360).

#include "platform/core/math.h"

namespace rr {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& object() const { return *owner_; }
  Transform* parent() const;

  Vec3 local_position() const { return local_position_; }
  Quat local_rotation() const { return local_rotation_; }
  Vec3 local_scale() const { return local_scale_; }
  Vec3 local_euler_angles() const { return math::to_euler(local_rotation_); }
  void set_local_position(const Vec3& position);
  void set_local_rotation(const Quat& rotation);
  void set_local_scale(const Vec3& scale);
  void set_local_euler_angles(const Vec3& angles) { set_local_rotation(math::euler(angles)); }

  Vec3 position() const;
  Quat rotation() const;
  Vec3 euler_angles() const { return math::to_euler(rotation()); }
  Vec3 lossy_scale() const;
  void set_position(const Vec3& position);
  void set_rotation(const Quat& rotation);
  void set_euler_angles(const Vec3& angles) { set_rotation(math::euler(angles)); }
  void set_position_and_rotation(const Vec3& position, const Quat& rotation);

  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }

  Mat4 local_to_world() const;
  Mat4 world_to_local() const;
  Vec3 transform_point(const Vec3& local_point) const;
  Vec3 inverse_transform_point(const Vec3& world_point) const;
  Vec3 transform_direction(const Vec3& local_direction) const { return rotation() * local_direction; }
  Vec3 inverse_transform_direction(const Vec3& world_direction) const {
    return glm::inverse(rotation()) * world_direction;
  }

  void translate(const Vec3& offset, bool in_world_space = false);
  void rotate(const Vec3& euler_degrees, bool in_world_space = false);
  void rotate_around(const Vec3& pivot, const Vec3& axis, float degrees);
  void look_at(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));

  // Bumped by every change of this transform (not its parents'): lets physics notice teleports.
  uint32_t version() const { return version_; }

 private:
  GameObject* owner_;
  Vec3 local_position_{0};
  Quat local_rotation_{1, 0, 0, 0};
  Vec3 local_scale_{1};
  uint32_t version_ = 0;
};

}  // namespace rr
