#pragma once
// Two-bone inverse kinematics: an upper bone, a lower bone and an end (shoulder, elbow, wrist or
// hip, knee, ankle) turned so that the end meets a goal, bending the middle joint toward a hint.
//
// Everything is in world space, metres. The solver keeps both bone lengths. A goal out of reach
// straightens the limb along the line to it (the end stops short); a goal closer than the limb
// can fold keeps the fold at its tightest. A goal on the root, a hint along the reach or a
// zero-length bone give a usable answer, never NaN.

#include "platform/core/math.h"

namespace rr::anim {

struct TwoBoneChain {
  Vec3 root{0};  // where the upper bone turns (hip, shoulder)
  Vec3 mid{0};   // the middle joint (knee, elbow)
  Vec3 end{0};   // the end of the lower bone (ankle, wrist)
};

struct TwoBoneSolution {
  // World rotations to apply in order: the upper bone's world rotation becomes
  // upper_delta * upper; then the lower bone's (which has turned with its parent) becomes
  // lower_delta * lower.
  Quat upper_delta{1, 0, 0, 0};
  Quat lower_delta{1, 0, 0, 0};
  Vec3 mid{0};  // where the joints end up
  Vec3 end{0};
  bool reached = false;  // the goal lies within the limb's reach
};

// `hint` is a direction from the root toward which the middle joint bends.
TwoBoneSolution solve_two_bone_ik(const TwoBoneChain& chain, const Vec3& goal, const Vec3& hint);

}  // namespace rr::anim
