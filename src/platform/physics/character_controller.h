#pragma once
// CharacterController: a walking capsule moved by sweeps, not forces (character.h has the model).
// Its object's position is the character's position; the capsule sits at `center` from it.
// SimpleMove takes a horizontal speed in m/s for this frame and applies gravity itself; Move takes
// a displacement. Both move the object at once.

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/physics/character.h"

namespace rr {

class PhysicsSystem;

class CharacterController : public Component {
 public:
  float height = 2.0f;
  float radius = 0.5f;
  Vec3 center{0.0f};
  float stepOffset = 0.3f;
  float slopeLimit = 45.0f;  // degrees
  float skinWidth = 0.08f;

  void fields(FieldVisitor& v) override;
  void on_create() override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

  // Walks at `speed` (its y is ignored) for this frame's scaled time; true when it ends on ground.
  bool SimpleMove(const Vec3& speed);
  physics::CollisionFlags Move(const Vec3& motion);
  bool isGrounded() const;
  Vec3 velocity() const;

  physics::CharacterId character_id() const { return character_; }

 private:
  friend class PhysicsSystem;
  void ensure();
  PhysicsSystem* system_ = nullptr;
  physics::CharacterId character_;
  uint64_t synced_version_ = 0;  // transform version when the world and the object last agreed
};

}  // namespace rr
