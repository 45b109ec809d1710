#pragma once
// Character controller: a capsule moved by sweeps, not by forces. It slides along what it meets,
// climbs steps up to step_offset, walks slopes up to slope_limit and treats steeper ones as walls.
// `simple_move` takes a horizontal speed and adds gravity itself; `move` takes a displacement.
// The capsule is also a kinematic collider in the world, so casts hit it and it enters triggers.

#include <cstdint>

#include <glm/glm.hpp>

#include "platform/physics/physics_types.h"

namespace rr::physics {

struct CharacterSettings {
  float height = 2.0f;       // m, caps included
  float radius = 0.5f;       // m
  glm::vec3 center{0.0f};    // capsule centre from the character's position
  float step_offset = 0.3f;  // m
  float slope_limit = 45.0f; // degrees
  float skin_width = 0.08f;  // m kept between the capsule and what it touches
  int layer = kDefaultLayer;
};

// Where the last move touched something.
enum CollisionFlags : std::uint32_t {
  kCollidedNone = 0,
  kCollidedSides = 1,
  kCollidedAbove = 2,
  kCollidedBelow = 4,
};

}  // namespace rr::physics
