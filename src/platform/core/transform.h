#pragma once
// An object's place: local position, rotation and scale relative to its parent, and the world
// values derived from them. Left-handed, y up, +z forward, +x right; Euler angles in degrees,
// applied z, then x, then y, read back in [0, 360).
//
// The world pose (position, rotation, scale and matrix) is cached: a change marks the transform
// and everything below it stale, and the next read works the value out again from the parent's
// cached one (parents first). A value stale in a transform is stale in all its children, so the
// marking stops where everything is stale already. Reads of a moving object's world pose cost one
// recomputation per move, not a walk up the chain per read. The world position is still composed
// point by point up the chain (as transform_point does), so it agrees to the bit with the value
// worked out without a cache.

#include <cstdint>

#include "platform/core/math.h"

namespace rr {

class SceneObject;

class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  SceneObject& object() const { return *owner_; }
  Transform* parent() const;

  Vec3 local_position() const { return local_position_; }
  Quat local_rotation() const { return local_rotation_; }
  Vec3 local_scale() const { return local_scale_; }
  Vec3 local_euler_angles() const { return math::to_euler(local_rotation_); }
  void set_local_position(const Vec3& position);
  void set_local_rotation(const Quat& rotation);
  void set_local_scale(const Vec3& scale);
  void set_local_euler_angles(const Vec3& angles) { set_local_rotation(math::euler(angles)); }

  Vec3 position() const { return fresh().world_position_; }
  Quat rotation() const { return fresh().world_rotation_; }
  Vec3 euler_angles() const { return math::to_euler(rotation()); }
  Vec3 lossy_scale() const {
    if (stale_ & kScaleStale) refresh_scale();
    return world_scale_;
  }
  void set_position(const Vec3& position);
  void set_rotation(const Quat& rotation);
  void set_euler_angles(const Vec3& angles) { set_rotation(math::euler(angles)); }
  // Both at once: one look at the parent's pose, one change.
  void set_position_and_rotation(const Vec3& position, const Quat& rotation);
  void set_local_position_and_rotation(const Vec3& position, const Quat& rotation);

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

  // Changes whenever this transform, any of its parents or its place in the hierarchy changes, and
  // only grows: "did it move?" in O(1). It is the sum of the own change counts down the chain, so
  // for an ancestor A, version() - A.version() changes when something between them does (the
  // physics sync asks this of a collider and its body).
  uint64_t version() const {
    if (stale_ & kVersionStale) refresh_version();
    return version_;
  }

  // Called by the object when it moved under another parent.
  void parent_changed();

 private:
  // A new parent counts as this many changes: the new sum could only equal the old one if the new
  // parent's version were that much below the old parent's.
  static constexpr uint64_t kParentChange = uint64_t{1} << 32;
  static constexpr uint8_t kPoseStale = 1, kMatrixStale = 2, kVersionStale = 4, kScaleStale = 8,
                           kAllStale = 15;
  // A move or turn leaves every scale below as it was.
  static constexpr uint8_t kMoveStale = kPoseStale | kMatrixStale | kVersionStale;

  void changed(uint8_t stale, uint64_t count = 1);
  void mark_stale(uint8_t stale);
  void refresh_pose() const;
  void refresh_version() const;
  void refresh_scale() const;
  const Transform& fresh() const {
    if (stale_ & kPoseStale) refresh_pose();
    return *this;
  }

  SceneObject* owner_;
  Vec3 local_position_{0};
  Quat local_rotation_{1, 0, 0, 0};
  Vec3 local_scale_{1};
  uint64_t own_changes_ = 0;
  mutable uint64_t version_ = 0;
  mutable Vec3 world_position_{0};
  mutable Quat world_rotation_{1, 0, 0, 0};
  mutable Vec3 world_scale_{1};
  mutable Mat4 world_matrix_{1.0f};
  mutable uint8_t stale_ = kAllStale;
};

}  // namespace rr
