#pragma once
// Road lanes for the AI traffic: `KivoWaypointsContainer` (one per lane object; its child nodes,
// in order, trace one driving direction) and `Tf01`, the scene's shared list of lane-entry nodes
// (every node named "TF-01") on the object "traffic-idx".
//
// At creation each lane turns every node toward the next one (the last node along the last
// segment) and searches its successors: the entry nodes 8 to 35 m past its last node that lie
// ahead or toward the near-side kerb (normal marking set: 20° left to 80° right; reversed set:
// 80° left to 20° right). Nothing here runs per frame.
//
// Units: metres, degrees. Headings from `GetAngulo` grow clockwise seen from above: 0 straight
// ahead, 90 square to the right, 270 square to the left.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/handle.h"

namespace rr {

class Transform;

// The shared entry-node cache: built by the first lane that asks, then frozen for the scene.
class Tf01 : public Component {
 public:
  std::vector<ObjectRef> tf01;
  bool tested = false;
  // Whether an active "RoadMarkRev" existed when the cache was built (run-time, not authored):
  // every lane initialises after the spawner's marking-set choice, so all see the same answer and
  // the scene is scanned once instead of once per lane.
  bool reversedSetPresent = false;

  void fields(FieldVisitor& v) override {
    v("tf01", tf01);
    v("tested", tested);
  }
  // The scene's active "TF-01" nodes in hierarchy order, collected on the first call only.
  const std::vector<ObjectRef>& getTF01();
};

class KivoWaypointsContainer : public Component {
 public:
  std::vector<ObjectRef> waypoints;  // entry to exit; empty in the scene: the children in order
  std::vector<ObjectRef> nextWay;    // successor lanes
  bool inLeft = false;               // the reversed marking set was present at initialisation
  std::vector<ObjectRef> tf01;       // the scene's entry nodes (from the cache)
  std::vector<ObjectRef> arr;        // work list of the successor search
  ObjectRef tf01IDX;                 // the "traffic-idx" object

  void fields(FieldVisitor& v) override {
    v("waypoints", waypoints);
    v("nextWay", nextWay);
  }
  static void operations(OperationTable<KivoWaypointsContainer>& ops) {
    ops.add("InvertNodesDirection", &KivoWaypointsContainer::InvertNodesDirection);
  }

  // Lane initialisation (see the file comment).
  void on_create() override;

  // Successor search from `referencia` (the lane's last node): replaces `arr` and `nextWay`.
  // Leaves `nextWay` as it was when the scene has no entry nodes.
  void NextWays(const SceneObject& referencia);
  // Heading of `target` seen from `origem` in `origem`'s frame, about the vertical, in [0, 360).
  static float GetAngulo(const Transform& origem, const Transform& target);
  // Authoring: reverses the lane in place by swapping node positions (orientations untouched).
  void InvertNodesDirection();

  // The turn windows, in degrees of `GetAngulo` (both bounds exclusive).
  static bool InTurnWindow(float heading, bool reversed_set);
  static constexpr float kMinSuccessorDistance = 8.0f;   // m, exclusive
  static constexpr float kMaxSuccessorDistance = 35.0f;  // m, exclusive

 private:
  void orient_nodes();
};

}  // namespace rr
