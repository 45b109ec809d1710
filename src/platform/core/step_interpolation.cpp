/*
 * Keeps two poses for each body, before and after the last step, and turns them into one drawn
 * shift per frame. The physics side sets the poses through stepped, still or placed; prepare_frame
 * then blends them, and a reader finds its body with carrier_of and asks shift for the result. The
 * object's transform version, recorded with the newer pose, decides whether that shift still
 * holds.
 */
#include "platform/core/step_interpolation.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/object.h"

namespace rr {

Mat4 StepInterpolation::Shift::matrix() const {
  if (!moves) return Mat4(1.0f);
  return glm::translate(Mat4(1.0f), drawn) * glm::mat4_cast(turn) * glm::translate(Mat4(1.0f), -stepped);
}

StepInterpolation::Body* StepInterpolation::body(int slot) {
  // id_at indexes the table without a bounds check, so the range test must come first.
  if (slot < 0 || static_cast<std::size_t>(slot) >= bodies_.slot_count()) return nullptr;
  return bodies_.get(bodies_.id_at(static_cast<std::uint32_t>(slot)));
}

int StepInterpolation::add_body(const SceneObject& object, const Vec3& position, const Quat& rotation) {
  Body fresh;
  fresh.object = &object;
  const int slot = static_cast<int>(bodies_.insert(fresh).index);
  by_object_[&object] = slot;
  ++bodies_epoch_;
  placed(slot, position, rotation);
  return slot;
}

void StepInterpolation::remove_body(int slot) {
  Body* b = body(slot);
  if (!b) return;
  auto found = by_object_.find(b->object);
  // A later add_body for the same object takes over the map entry, so it is erased only while it
  // still names this slot.
  if (found != by_object_.end() && found->second == slot) by_object_.erase(found);
  bodies_.remove(bodies_.id_at(static_cast<std::uint32_t>(slot)));
  ++bodies_epoch_;
}

// The object's transform must already hold the new pose: a write after this call changes the
// version, and shift() then reports no motion.
void StepInterpolation::stepped(int slot, const Vec3& position, const Quat& rotation) {
  Body* b = body(slot);
  if (!b) return;
  b->from_position = b->to_position;
  b->from_rotation = b->to_rotation;
  b->to_position = position;
  b->to_rotation = rotation;
  b->to_version = b->object->transform().version();
}

void StepInterpolation::still(int slot) {
  Body* b = body(slot);
  if (!b) return;
  b->from_position = b->to_position;
  b->from_rotation = b->to_rotation;
}

void StepInterpolation::placed(int slot, const Vec3& position, const Quat& rotation) {
  Body* b = body(slot);
  if (!b) return;
  b->from_position = b->to_position = position;
  b->from_rotation = b->to_rotation = rotation;
  b->to_version = b->object->transform().version();
}

void StepInterpolation::prepare_frame(std::uint64_t frame, float fraction) {
  if (frame == prepared_frame_) return;
  prepared_frame_ = frame;
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  bodies_.for_each([&](BodyKey, Body& b) {
    Shift& s = b.shift;
    s.moves = b.from_position != b.to_position || b.from_rotation != b.to_rotation;
    if (!s.moves) return;
    s.stepped = b.to_position;
    // From x = 0 to x = 1 at fraction 0.25 the body is drawn at 0.25, and a carried point at 1.5
    // is drawn at 0.75 if nothing turns.
    s.drawn = glm::mix(b.from_position, b.to_position, fraction);
    s.turn = glm::slerp(b.from_rotation, b.to_rotation, fraction) * glm::inverse(b.to_rotation);
  });
}

int StepInterpolation::carrier_of(const SceneObject& object) const {
  if (by_object_.empty()) return kNone;
  for (const SceneObject* at = &object; at; at = at->parent()) {
    auto found = by_object_.find(at);
    if (found != by_object_.end()) return found->second;
  }
  return kNone;
}

const StepInterpolation::Shift& StepInterpolation::shift(int slot) const {
  static const Shift kStill;
  const Body* b = body(slot);
  // Moved by game code since the step (a reset, a teleport): drawn where it was put.
  if (!b || b->object->transform().version() != b->to_version) return kStill;
  return b->shift;
}

}  // namespace rr
