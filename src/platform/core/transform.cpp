/*
 * Setters write only local values, count the change and mark cached world values stale here and
 * below; world setters first convert into the parent's space. Reads refresh a stale value from the
 * parent's, which is refreshed on the way. Every refresh must therefore go through the parent's
 * accessor before clearing its own bit, or mark_stale would stop too early and leave children with
 * old values.
 */
#include "platform/core/transform.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/object.h"

namespace rr {

Transform* Transform::parent() const {
  SceneObject* parent_object = owner_->parent();
  return parent_object ? &parent_object->transform() : nullptr;
}

// ---- Staleness and the cache --------------------------------------------------------------------

void Transform::changed(uint8_t stale, uint64_t count) {
  // Counted even when everything is already stale, so two changes between reads still raise the
  // version by two.
  own_changes_ += count;
  mark_stale(stale);
}

void Transform::mark_stale(uint8_t stale) {
  // Each cached value is refreshed from its parent's, which is refreshed first: a value stale here
  // is stale in every child too, so the marking stops where all of them already are.
  if ((stale_ & stale) == stale) return;
  stale_ |= stale;
  for (SceneObject* child : owner_->children()) child->transform().mark_stale(stale);
}

void Transform::parent_changed() { changed(kAllStale, kParentChange); }

// With own counts of 3 in the parent and 2 here the version is 5; a change to the parent makes it
// 6.
void Transform::refresh_version() const {
  const Transform* p = parent();
  version_ = p ? p->version() + own_changes_ : own_changes_;
  stale_ &= ~kVersionStale;
}

void Transform::refresh_pose() const {
  if (const Transform* p = parent()) {
    // fresh() must run before the parent's world_rotation_ is read directly. Normalising the
    // product keeps rounding errors from building up down the chain.
    const Transform& fresh_parent = p->fresh();
    world_position_ = fresh_parent.transform_point(local_position_);
    world_rotation_ = glm::normalize(fresh_parent.world_rotation_ * local_rotation_);
  } else {
    world_position_ = local_position_;
    world_rotation_ = local_rotation_;
  }
  stale_ &= ~kPoseStale;
}

void Transform::refresh_scale() const {
  const Transform* p = parent();
  // Multiplied axis by axis with rotation ignored: a parent scale of (2, 1, 1) and a local one of
  // (1, 3, 1) give (2, 3, 1) however this object is turned.
  world_scale_ = p ? p->lossy_scale() * local_scale_ : local_scale_;
  stale_ &= ~kScaleStale;
}

// ---- Local values -------------------------------------------------------------------------------

void Transform::set_local_position(const Vec3& position) {
  local_position_ = position;
  changed(kMoveStale);
}
void Transform::set_local_rotation(const Quat& rotation) {
  local_rotation_ = glm::normalize(rotation);
  changed(kMoveStale);
}
void Transform::set_local_scale(const Vec3& scale) {
  local_scale_ = scale;
  // The object's own position does not depend on its scale, but its children's positions do, and
  // the same bits are passed down to them.
  changed(kAllStale);
}
void Transform::set_local_position_and_rotation(const Vec3& position, const Quat& rotation) {
  local_position_ = position;
  local_rotation_ = glm::normalize(rotation);
  changed(kMoveStale);
}

// ---- World values -------------------------------------------------------------------------------

void Transform::set_position(const Vec3& position) {
  Transform* p = parent();
  set_local_position(p ? p->inverse_transform_point(position) : position);
}

void Transform::set_rotation(const Quat& rotation) {
  Transform* p = parent();
  set_local_rotation(p ? glm::inverse(p->rotation()) * rotation : rotation);
}

void Transform::set_position_and_rotation(const Vec3& position, const Quat& rotation) {
  Transform* p = parent();
  if (!p) {
    set_local_position_and_rotation(position, rotation);
    return;
  }
  set_local_position_and_rotation(p->inverse_transform_point(position), glm::inverse(p->rotation()) * rotation);
}

Mat4 Transform::local_to_world() const {
  if (!(stale_ & kMatrixStale)) return world_matrix_;
  // Scale applies first, then rotation, then translation, the same order as transform_point.
  Mat4 local = glm::translate(Mat4(1.0f), local_position_) * glm::mat4_cast(local_rotation_) *
               glm::scale(Mat4(1.0f), local_scale_);
  Transform* p = parent();
  world_matrix_ = p ? p->local_to_world() * local : local;
  stale_ &= ~kMatrixStale;
  return world_matrix_;
}

Mat4 Transform::world_to_local() const { return glm::inverse(local_to_world()); }

// Composed step by step up the chain, as the cached world position is.
Vec3 Transform::transform_point(const Vec3& local_point) const {
  // With no parent or rotation, position 1 and scale 2 on an axis take 3 to 7.
  Vec3 world = local_position_ + local_rotation_ * (local_scale_ * local_point);
  Transform* p = parent();
  return p ? p->transform_point(world) : world;
}

Vec3 Transform::inverse_transform_point(const Vec3& world_point) const {
  Transform* p = parent();
  // Undoes the outermost parent first and works down to this transform, the reverse of
  // transform_point.
  Vec3 in_parent = p ? p->inverse_transform_point(world_point) : world_point;
  Vec3 unrotated = glm::inverse(local_rotation_) * (in_parent - local_position_);
  // A zero scale has no inverse, so that axis is divided by 1 and the result stays finite.
  Vec3 safe_scale(local_scale_.x != 0 ? local_scale_.x : 1, local_scale_.y != 0 ? local_scale_.y : 1,
                  local_scale_.z != 0 ? local_scale_.z : 1);
  return unrotated / safe_scale;
}

void Transform::translate(const Vec3& offset, bool in_world_space) {
  // An offset along the object's own axes is turned but not scaled, so its length is in world
  // units.
  set_position(position() + (in_world_space ? offset : rotation() * offset));
}

void Transform::rotate(const Vec3& euler_degrees, bool in_world_space) {
  Quat delta = math::euler(euler_degrees);
  if (in_world_space) {
    // Multiplying on the left turns about the world axes, on the right about the object's own.
    set_rotation(delta * rotation());
  } else {
    set_local_rotation(local_rotation_ * delta);
  }
}

void Transform::rotate_around(const Vec3& pivot, const Vec3& axis, float degrees) {
  Quat delta = math::angle_axis(degrees, axis);
  // From x = 3, half a turn about y with the pivot at x = 1 leads to x = -1. The turn below then
  // makes the object face along with the swing.
  set_position(pivot + delta * (position() - pivot));
  set_rotation(delta * rotation());
}

void Transform::look_at(const Vec3& target, const Vec3& up) {
  Vec3 direction = target - position();
  // A target at the object's own position gives no direction, so the rotation is kept.
  if (glm::length(direction) < 1e-6f) return;
  set_rotation(math::look_rotation(direction, up));
}

}  // namespace rr
