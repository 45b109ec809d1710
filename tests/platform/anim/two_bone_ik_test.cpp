// The two-bone solver on a leg of two 0.5 m bones hanging from the origin.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/anim/two_bone_ik.h"

namespace rr::anim {
namespace {

// Solves for a bent leg and checks the result by replaying it. The solver takes three joint
// positions, a goal and a hint, and returns two rotations along with the joint positions it claims
// and whether the goal was reached. The tests feed the rotations through apply and measure the
// rebuilt chain, so a wrong rotation shows even when the reported positions look right.
const TwoBoneChain kLeg{{0, 0, 0}, {0, -0.5f, 0}, {0, -1.0f, 0}};

// Rejects infinities as well as NaN; the quaternion overload below reuses it for x, y and z.
bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const Quat& q) { return std::isfinite(q.w) && finite(Vec3(q.x, q.y, q.z)); }

// Applies a solution to the chain the way the animator applies it to bone transforms.
TwoBoneChain apply(const TwoBoneChain& chain, const TwoBoneSolution& s) {
  TwoBoneChain out;
  out.root = chain.root;
  out.mid = chain.root + s.upper_delta * (chain.mid - chain.root);
  // The upper rotation carries the end along with the middle joint, and lower_delta then turns
  // that already moved end about the new middle. Applying lower_delta to the original bone would
  // give a different pose whenever the upper bone turns.
  Vec3 end_after_upper = chain.root + s.upper_delta * (chain.end - chain.root);
  out.end = out.mid + s.lower_delta * (end_after_upper - out.mid);
  return out;
}

struct ReachCase {
  Vec3 goal;
  Vec3 hint;
  const char* why;
};
// Goal distances run from about 0.16 for the folded leg to exactly 1.0, the full length, where
// rounding could tip the solver into reporting a miss.
const ReachCase kReachable[] = {
    {{0, -0.8f, 0.2f}, {0, 0, 1}, "a step forward: the knee bends forward"},
    {{0.3f, -0.6f, 0}, {0, 0, 1}, "sideways"},
    {{0, -0.15f, 0.05f}, {0, 0, 1}, "folded almost shut"},
    {{0, -1.0f, 0}, {0, 0, 1}, "where the foot already is: straight"},
    {{0, 0.7f, 0.3f}, {0, 0, 1}, "above the hip"},
    {{0, -0.7f, 0.1f}, {0, -1, 0}, "a hint along the reach: any bend, no NaN"},
};

TEST(TwoBoneIk, ReachableGoalsAreMetWithinAMillimetreKeepingTheBoneLengths) {
  for (const auto& c : kReachable) {
    SCOPED_TRACE(c.why);
    TwoBoneSolution s = solve_two_bone_ik(kLeg, c.goal, c.hint);
    EXPECT_TRUE(s.reached);
    // Stops the test here, since the measurements below mean nothing with a NaN in them.
    ASSERT_TRUE(finite(s.upper_delta) && finite(s.lower_delta));
    TwoBoneChain posed = apply(kLeg, s);
    EXPECT_LT(glm::length(posed.end - c.goal), 1e-3f);
    // Unit rotations keep lengths, so a stretched bone points to a quaternion that is not
    // normalised.
    EXPECT_NEAR(glm::length(posed.mid - posed.root), 0.5f, 1e-4f);
    EXPECT_NEAR(glm::length(posed.end - posed.mid), 0.5f, 1e-4f);
    EXPECT_LT(glm::length(posed.mid - s.mid), 1e-4f) << "the reported joint is where the rotations put it";
  }
}

TEST(TwoBoneIk, TheMiddleJointBendsTowardTheHint) {
  // At 0.7 from the root each bone covers 0.35 along the line, so the knee stands off by sqrt(0.25
  // - 0.1225), about 0.36, well over the 0.1 asked for below.
  const Vec3 goal{0, -0.7f, 0};
  for (const Vec3 hint : {Vec3(0, 0, 1), Vec3(0, 0, -1), Vec3(1, 0, 0)}) {
    TwoBoneChain posed = apply(kLeg, solve_two_bone_ik(kLeg, goal, hint));
    EXPECT_GT(glm::dot(posed.mid, hint), 0.1f) << "hint " << hint.x << " " << hint.y << " " << hint.z;
  }
}

TEST(TwoBoneIk, AnUnreachableGoalStretchesTheLimbStraightTowardIt) {
  // About 2.83 away, against a leg of 1.0.
  const Vec3 goal{0, -2.0f, 2.0f};
  TwoBoneSolution s = solve_two_bone_ik(kLeg, goal, {0, 0, 1});
  EXPECT_FALSE(s.reached);
  TwoBoneChain posed = apply(kLeg, s);
  const Vec3 toward = glm::normalize(goal);
  EXPECT_LT(glm::length(posed.end - toward * 1.0f), 1e-3f) << "full length along the line to the goal";
  EXPECT_LT(glm::length(posed.mid - toward * 0.5f), 1e-3f) << "the knee is straight";
}

TEST(TwoBoneIk, DegenerateInputsGiveNoNaN) {
  struct Case {
    TwoBoneChain chain;
    Vec3 goal;
    Vec3 hint;
    const char* why;
  };
  // Each row takes away a direction the solver would want to normalise: root to goal, the hint,
  // the upper bone, or root to end.
  const Case cases[] = {
      {kLeg, {0, 0, 0}, {0, 0, 1}, "the goal on the root"},
      {kLeg, {0, 0, 0}, {0, 0, 0}, "the goal on the root and no hint"},
      {{{0, 0, 0}, {0, 0, 0}, {0, -1, 0}}, {0, -0.5f, 0.5f}, {0, 0, 1}, "a zero-length upper bone"},
      {{{0, 0, 0}, {0, -0.5f, 0}, {0, 0, 0}}, {0, -0.5f, 0.5f}, {0, 0, 1}, "the end folded onto the root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TwoBoneSolution s = solve_two_bone_ik(c.chain, c.goal, c.hint);
    // Only finiteness is required; for these inputs neither the position nor the reached flag is
    // checked.
    EXPECT_TRUE(finite(s.upper_delta) && finite(s.lower_delta) && finite(s.mid) && finite(s.end));
    TwoBoneChain posed = apply(c.chain, s);
    EXPECT_TRUE(finite(posed.mid) && finite(posed.end));
  }
}

}  // namespace
}  // namespace rr::anim
