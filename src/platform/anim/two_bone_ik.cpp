#include "platform/anim/two_bone_ik.h"

#include <algorithm>
#include <cmath>

namespace rr::anim {
namespace {

constexpr float kTiny = 1e-6f;

// Any unit vector at right angles to `direction` (a unit vector).
Vec3 any_perpendicular(const Vec3& direction) {
  Vec3 axis = std::fabs(direction.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
  return glm::normalize(glm::cross(direction, axis));
}

// The part of `v` at right angles to the unit vector `direction`, normalised; zero if none.
Vec3 perpendicular_part(const Vec3& v, const Vec3& direction) {
  Vec3 part = v - direction * glm::dot(v, direction);
  float length = glm::length(part);
  return length > kTiny ? part / length : Vec3(0);
}

}  // namespace

TwoBoneSolution solve_two_bone_ik(const TwoBoneChain& chain, const Vec3& goal, const Vec3& hint) {
  TwoBoneSolution solution;
  solution.mid = chain.mid;
  solution.end = chain.end;
  const float upper_length = glm::length(chain.mid - chain.root);
  const float lower_length = glm::length(chain.end - chain.mid);
  if (upper_length < kTiny || lower_length < kTiny) return solution;  // nothing to bend

  // Which way to reach: toward the goal; with the goal on the root, along the limb as it is.
  Vec3 to_goal = goal - chain.root;
  float goal_distance = glm::length(to_goal);
  Vec3 direction;
  if (goal_distance > kTiny) {
    direction = to_goal / goal_distance;
  } else if (glm::length(chain.end - chain.root) > kTiny) {
    direction = glm::normalize(chain.end - chain.root);
  } else {
    direction = glm::normalize(chain.mid - chain.root);
  }

  const float longest = upper_length + lower_length;
  const float shortest = std::fabs(upper_length - lower_length);
  solution.reached = goal_distance <= longest + 1e-4f && goal_distance >= shortest - 1e-4f;
  // The tightest fold keeps a sliver of length so the bend plane stays defined.
  const float reach = std::clamp(goal_distance, std::max(shortest, longest * 1e-3f), longest);

  // The bend plane: the hint's part across the reach, else the current bend, else any.
  Vec3 bend = perpendicular_part(hint, direction);
  if (bend == Vec3(0)) bend = perpendicular_part(chain.mid - chain.root, direction);
  if (bend == Vec3(0)) bend = any_perpendicular(direction);

  // Law of cosines for the angle at the root between the reach and the upper bone.
  float cos_root = (upper_length * upper_length + reach * reach - lower_length * lower_length) /
                   (2.0f * upper_length * reach);
  cos_root = std::clamp(cos_root, -1.0f, 1.0f);
  const float sin_root = std::sqrt(std::max(0.0f, 1.0f - cos_root * cos_root));

  const Vec3 new_mid = chain.root + upper_length * (direction * cos_root + bend * sin_root);
  const Vec3 new_end = chain.root + direction * reach;

  solution.upper_delta = math::from_to_rotation(chain.mid - chain.root, new_mid - chain.root);
  const Vec3 turned_end = chain.root + solution.upper_delta * (chain.end - chain.root);
  solution.lower_delta = math::from_to_rotation(turned_end - new_mid, new_end - new_mid);
  solution.mid = new_mid;
  solution.end = new_end;
  return solution;
}

}  // namespace rr::anim
