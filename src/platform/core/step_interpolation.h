#pragma once
// Drawing between physics steps. Steps come every 0.02 s of scaled time and frames at their own
// rate (60 Hz or more), so a body moved only by the steps would be drawn in jerks: two frames on
// one pose, then a jump. The physics system records here each body's pose before and after the
// last step; the renderer draws the body, and everything it carries, at the pose between the two
// given by the frame's place between steps (Clock::step_fraction), a step behind the simulation.
// Only drawing reads this: objects keep the last step's pose, so the simulation, recordings and
// replays never see it.
//
// The physics system is one of these (the drawing side finds it as an engine system without
// knowing physics); without one, nothing is shifted.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/slot_map.h"
#include "platform/core/system.h"

namespace rr {

class SceneObject;

class StepInterpolation : public EngineSystem {
 public:
  // Takes a point or rotation at a body's last step pose to where it is drawn this frame.
  struct Shift {
    Vec3 stepped{0.0f};  // the body's position after the last step
    Vec3 drawn{0.0f};    // where it is drawn
    Quat turn{1, 0, 0, 0};
    bool moves = false;  // false: drawn where it is
    Vec3 point(const Vec3& p) const { return moves ? drawn + turn * (p - stepped) : p; }
    Quat rotation(const Quat& r) const { return moves ? turn * r : r; }
    Mat4 matrix() const;
  };
  static constexpr int kNone = -1;

  // --- the physics side: bodies by slot ---
  int add_body(const SceneObject& object, const Vec3& position, const Quat& rotation);
  void remove_body(int slot);
  // The pose after a step; the one before becomes the start of the drawn motion.
  void stepped(int slot, const Vec3& position, const Quat& rotation);
  // No step motion: where the last step left it (a resting body).
  void still(int slot);
  // No motion to draw up to here (a teleport).
  void placed(int slot, const Vec3& position, const Quat& rotation);

  // --- the drawing side ---
  // Works out every body's shift for a frame at `fraction` (0 to 1) of the way between steps;
  // once a frame, after its physics steps, however many ask.
  void prepare_frame(std::uint64_t frame, float fraction);
  // The slot of the nearest body on the object or above it, or kNone. It stands while bodies()
  // and the object's transform version do.
  int carrier_of(const SceneObject& object) const;
  std::uint64_t bodies() const { return bodies_epoch_; }
  const Shift& shift(int slot) const;

 private:
  struct Body {
    const SceneObject* object = nullptr;
    Vec3 from_position{0.0f}, to_position{0.0f};
    Quat from_rotation{1, 0, 0, 0}, to_rotation{1, 0, 0, 0};
    std::uint64_t to_version = 0;  // the object's transform version when `to` was recorded
    Shift shift;
  };
  // The physics side keeps a body's slot number, not a handle: a slot is live from add_body to
  // remove_body, and the slot table only checks that it is.
  struct BodyKey {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
  };
  Body* body(int slot);
  const Body* body(int slot) const { return const_cast<StepInterpolation*>(this)->body(slot); }

  SlotMap<BodyKey, Body, 0> bodies_;
  std::unordered_map<const SceneObject*, int> by_object_;
  std::uint64_t bodies_epoch_ = 0;
  std::uint64_t prepared_frame_ = ~0ull;
};

}  // namespace rr
