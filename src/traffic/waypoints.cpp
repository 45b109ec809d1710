#include "traffic/waypoints.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace rr {
namespace {

constexpr const char* kEntryNodeName = "TF-01";
constexpr const char* kCacheObjectName = "traffic-idx";
constexpr const char* kReversedMarkName = "RoadMarkRev";

void collect_entry_nodes(SceneObject& object, std::vector<ObjectRef>& out, bool& reversed_present) {
  if (!object.active_in_hierarchy()) return;
  if (object.name == kEntryNodeName) out.push_back(object.ref());
  if (object.name == kReversedMarkName) reversed_present = true;
  for (SceneObject* child : object.children()) collect_entry_nodes(*child, out, reversed_present);
}

// The shared index: the first lane makes it as a root of its own, so every later lane finds it
// among the roots without walking the whole city (a thousand lanes each searching some ten
// thousand objects by name was most of a large city's load).
SceneObject* find_index(Engine& engine) {
  for (SceneObject* root : engine.roots()) {
    if (root->name == kCacheObjectName && !root->is_model() && root->active_in_hierarchy() && root->get_component<Tf01>())
      return root;
  }
  return engine.find(kCacheObjectName);
}

}  // namespace

const std::vector<ObjectRef>& Tf01::getTF01() {
  if (tested) return tf01;
  tf01.clear();
  reversedSetPresent = false;
  for (SceneObject* root : engine().roots()) collect_entry_nodes(*root, tf01, reversedSetPresent);
  tested = true;
  return tf01;
}

void KivoWaypointsContainer::on_create() {
  if (waypoints.empty()) {
    for (SceneObject* child : object().children()) waypoints.push_back(child->ref());
  }
  SceneObject* index = find_index(engine());
  if (!index) index = &engine().create_object(kCacheObjectName);
  Tf01* cache = index->get_component<Tf01>();
  if (!cache) cache = &index->add_component<Tf01>();
  tf01IDX = index->ref();
  tf01 = cache->getTF01();
  inLeft = cache->reversedSetPresent;
  orient_nodes();
}

void KivoWaypointsContainer::orient_nodes() {
  const size_t count = waypoints.size();
  if (count < 2) {
    log::error("lane {}: {} node(s); a lane needs at least two, lane left as it is", object().path(), count);
    return;
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    Transform& node = waypoints[i]->transform();
    node.look_at(waypoints[i + 1]->transform().position());
  }
  Transform& last = waypoints[count - 1]->transform();
  const Vec3 heading = last.position() - waypoints[count - 2]->transform().position();
  // The last node has no next one to face, so it takes the direction of the final segment. If the
  // last two nodes coincide there is no direction, and its rotation stays as it was.
  if (glm::length(heading) > 1e-6f) last.set_rotation(math::look_rotation(heading));
  NextWays(*waypoints[count - 1]);
}

void KivoWaypointsContainer::NextWays(const SceneObject& referencia) {
  if (tf01.empty()) return;
  arr.clear();
  const Transform& from = referencia.transform();
  const Vec3 origin = from.position();
  for (const ObjectRef& entry_ref : tf01) {
    SceneObject* entry = entry_ref.get();
    if (!entry) continue;
    const float d = glm::length(entry->transform().position() - origin);
    if (!(d > kMinSuccessorDistance && d < kMaxSuccessorDistance)) continue;
    if (InTurnWindow(GetAngulo(from, entry->transform()), inLeft)) arr.push_back(entry_ref);
  }
  nextWay.clear();
  nextWay.reserve(arr.size());
  for (const ObjectRef& entry : arr) {
    SceneObject* lane = entry->parent();
    nextWay.push_back(lane ? lane->ref() : ObjectRef());
  }
}

float KivoWaypointsContainer::GetAngulo(const Transform& origem, const Transform& target) {
  // In origem's frame, without its scale: only the direction matters.
  const Vec3 local = glm::inverse(origem.rotation()) * (target.position() - origem.position());
  const double degrees = std::atan2(double(local.x), double(local.z)) * 57.29577951308232;
  // A target at local (5, 0, 5) gives 45; one at (-5, 0, 5) gives -45, which wraps to 315.
  return math::repeat(float(degrees), 360.0f);
}

bool KivoWaypointsContainer::InTurnWindow(float heading, bool reversed_set) {
  // Headings are compared at millidegree resolution: node positions are floats, and a node laid at
  // exactly 80° must not fall either side of the bound by rounding.
  const float a = std::round(heading * 1000.0f) / 1000.0f;
  // Each window spans straight ahead, where headings jump from 360 to 0, so its two halves are
  // joined with "or".
  if (reversed_set) return a > 280.0f || a < 20.0f;
  return a > 340.0f || a < 80.0f;
}

void KivoWaypointsContainer::InvertNodesDirection() {
  const size_t count = waypoints.size();
  // With an odd count the middle node keeps its place. Successors are not searched again here, so
  // `nextWay` still belongs to the old direction.
  for (size_t i = 0; i < count / 2; ++i) {
    Transform& a = waypoints[i]->transform();
    Transform& b = waypoints[count - 1 - i]->transform();
    const Vec3 position_a = a.position();
    a.set_position(b.position());
    b.set_position(position_a);
  }
}

}  // namespace rr
