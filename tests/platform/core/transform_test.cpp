// Transforms: the cached world pose must follow every change above it, and the version must say
// whether anything on the way to the root changed.
#include <gtest/gtest.h>

#include <functional>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/engine.h"

namespace rr {
namespace {

// The world matrix composed afresh from the local values, with no cache.
Mat4 composed(const SceneObject& object) {
  // Scale is applied first, then rotation, then translation, as matrix products act from right to
  // left. The recursion puts each parent's matrix to the left of its child's, up to the root.
  const Transform& t = object.transform();
  Mat4 local = glm::translate(Mat4(1.0f), t.local_position()) * glm::mat4_cast(t.local_rotation()) *
               glm::scale(Mat4(1.0f), t.local_scale());
  return object.parent() ? composed(*object.parent()) * local : local;
}

// Compares each kind of world read with the matrix composed afresh, so a stale cache behind one
// accessor shows even when the others are right.
void expect_fresh(const SceneObject& object) {
  const Mat4 want = composed(object);
  const Transform& t = object.transform();
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(t.local_to_world()[c][r], want[c][r], 1e-4f) << c << "," << r;
  // glm matrices are indexed by column: column 3 holds the translation.
  const Vec3 position(want[3]);
  EXPECT_NEAR(glm::distance(t.position(), position), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::distance(t.transform_point(Vec3(1, 2, 3)), Vec3(want * glm::vec4(1, 2, 3, 1))), 0.0f, 1e-4f);
  // Column 2 is the object's z axis in the world. It has to be normalised because the scales in
  // the chain stretch it.
  EXPECT_NEAR(glm::distance(t.forward(), glm::normalize(Vec3(want[2]))), 0.0f, 1e-4f);
}

struct Chain {
  // The engine must stay the first member: the references below are initialised in declaration
  // order and call it.
  Engine engine;
  SceneObject& root = engine.create_object("Root");
  SceneObject& middle = engine.create_object("Middle", &root);
  SceneObject& leaf = engine.create_object("Leaf", &middle);
  SceneObject& other = engine.create_object("Other");
};

// One edit to the chain and what it should do to the leaf's two version numbers.
struct Change {
  const char* what;
  std::function<void(Chain&)> apply;
  bool leaf_moves;    // the leaf's version changes
  bool within_moves;  // so does the leaf's version counted from below the root
};

TEST(Transform, CachedPoseAndVersionFollowEveryChangeAboveIt) {
  Chain chain;
  chain.root.transform().set_position_and_rotation({10, 0, 5}, math::euler(0, 90, 0));
  chain.middle.transform().set_local_position({0, 1, 2});
  chain.middle.transform().set_local_scale({2, 2, 2});
  chain.leaf.transform().set_local_position({1, 0, 0});
  chain.other.transform().set_position({-50, 0, 0});
  // The edits add up: each works on the chain the one before it left, so the order matters. The
  // last two only make sense once the leaf has been moved under another parent.
  const Change changes[] = {
      {"nothing", [](Chain&) {}, false, false},
      {"the root moves", [](Chain& c) { c.root.transform().translate({0, 0, 3}); }, true, false},
      {"the root moves twice, unread between",
       [](Chain& c) {
         c.root.transform().set_position({1, 2, 3});
         c.root.transform().rotate({0, 30, 0});
       },
       true, false},
      {"the middle turns", [](Chain& c) { c.middle.transform().set_local_euler_angles({0, 0, 45}); }, true, true},
      {"the middle grows", [](Chain& c) { c.middle.transform().set_local_scale({1, 3, 1}); }, true, true},
      {"the leaf itself", [](Chain& c) { c.leaf.transform().set_local_position({0, 0, 4}); }, true, true},
      {"an object elsewhere", [](Chain& c) { c.other.transform().set_position({0, 9, 0}); }, false, false},
      {"the leaf's parent reads its own pose", [](Chain& c) { (void)c.middle.transform().position(); }, false, false},
      {"the leaf moves under another parent, keeping its place",
       [](Chain& c) { c.leaf.set_parent(&c.other); }, true, true},
      {"its new parent moves", [](Chain& c) { c.other.transform().translate({5, 0, 0}, true); }, true, false},
      {"its old parent moves", [](Chain& c) { c.middle.transform().translate({5, 0, 0}, true); }, false, false},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    expect_fresh(chain.leaf);  // reads fill the cache before the change
    const SceneObject& top = chain.leaf.root();
    const uint64_t version = chain.leaf.transform().version();
    // A change at the root raises the root's version and the leaf's alike, so the difference stays
    // the same; a change below the root raises only the leaf's. That lets a caller tell movement
    // within a group from movement of the whole group.
    const uint64_t within = version - top.transform().version();
    change.apply(chain);
    expect_fresh(chain.leaf);
    // The middle is checked as well, since after the leaf has changed parents its cache is no
    // longer refreshed by reading the leaf.
    expect_fresh(chain.middle);
    EXPECT_EQ(chain.leaf.transform().version() != version, change.leaf_moves);
    // The root is asked for again because the change may have put the leaf under a different one.
    const uint64_t within_now = chain.leaf.transform().version() - chain.leaf.root().transform().version();
    EXPECT_EQ(within_now != within, change.within_moves);
  }
}

TEST(Transform, WorldPoseSetTogetherMatchesSettingItInTwoCalls) {
  Chain a, b;
  for (Chain* c : {&a, &b}) {
    // A turned root and an uneven scale in the middle make the conversion from world to local
    // values a real calculation, so a difference between the two routes would show.
    c->root.transform().set_position_and_rotation({3, 1, -2}, math::euler(10, 70, 0));
    c->middle.transform().set_local_scale({1, 2, 1});
  }
  const Vec3 position(4, 5, 6);
  const Quat rotation = math::euler(0, 30, 20);
  a.leaf.transform().set_position_and_rotation(position, rotation);
  b.leaf.transform().set_position(position);
  b.leaf.transform().set_rotation(rotation);
  // The comparison is exact on purpose: both routes must do the same arithmetic, not merely come
  // close.
  EXPECT_EQ(a.leaf.transform().local_position(), b.leaf.transform().local_position()) << "to the bit";
  EXPECT_EQ(a.leaf.transform().local_rotation(), b.leaf.transform().local_rotation());
  EXPECT_NEAR(glm::distance(a.leaf.transform().position(), position), 0.0f, 1e-4f);
  // Both chains had the same edits before this, so the extra call in the second one is the whole
  // difference.
  EXPECT_EQ(a.leaf.transform().version(), b.leaf.transform().version() - 1) << "one change, not two";
}

}  // namespace
}  // namespace rr
