#include "traffic/traffic_system.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/render/render_components.h"
#include "traffic/traffic_car.h"
#include "traffic/waypoints.h"

namespace rr {
namespace {

void collect_named(SceneObject& at, std::string_view name, std::vector<SceneObject*>& out) {
  if (!at.active_in_hierarchy()) return;
  if (at.name == name) out.push_back(&at);
  for (SceneObject* child : at.children()) collect_named(*child, name, out);
}

std::vector<SceneObject*> find_all_active(Engine& engine, std::string_view name) {
  std::vector<SceneObject*> out;
  for (SceneObject* root : engine.roots()) collect_named(*root, name, out);
  return out;
}

SceneObject* direct_child(const SceneObject& parent, std::string_view name) {
  for (SceneObject* child : parent.children())
    if (child->name == name) return child;
  return nullptr;
}

}  // namespace

void TrafficSystem::on_create() {
  if (engine().find("RoadMark") && engine().find("RoadMarkRev")) InverseCarDirection(true);
}

void TrafficSystem::on_start() {
  LoadCars(intenseTraffic);
  FindCameras();
  PlaceViewers();
}

void TrafficSystem::on_frame() {
  if (--frames_to_search_ <= 0) FindCameras();
  PlaceViewers();
}

void TrafficSystem::FindCameras() {
  // A walk over every component of the scene: rare, and the kept list is what each frame reads.
  cameras_.clear();
  for (Camera* camera : engine().find_objects_of_type<Camera>(/*include_inactive=*/true)) cameras_.emplace_back(camera);
  frames_to_search_ = kCameraSearchFrames;
}

void TrafficSystem::PlaceViewers() {
  viewers_.clear();
  for (const Ref<Camera>& ref : cameras_) {
    const Camera* camera = ref.get();
    if (!camera || !camera->is_active_and_enabled()) continue;
    const Vec3 at = camera->transform().position();
    viewers_.emplace_back(at.x, at.z);
  }
}

bool TrafficSystem::InSight(const Vec3& at, float reach) const {
  if (viewers_.empty()) return true;
  const float reach_squared = reach * reach;
  for (const Vec2& viewer : viewers_) {
    const float dx = at.x - viewer.x, dz = at.z - viewer.y;
    if (dx * dx + dz * dz < reach_squared) return true;
  }
  return false;
}

int TrafficSystem::AddFarCar(const Footprint& at) {
  int slot;
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
  } else {
    slot = int(far_cars_.size());
    far_cars_.emplace_back();
  }
  far_cars_[size_t(slot)] = {at, true, CellOf(at.centre)};
  far_reach_ = std::max(far_reach_, at.half.x + at.half.y);
  File(slot);
  return slot;
}

void TrafficSystem::MoveFarCar(int slot, const Footprint& at) {
  FarCar& car = far_cars_[size_t(slot)];
  car.at = at;
  far_reach_ = std::max(far_reach_, at.half.x + at.half.y);
  const std::uint64_t cell = CellOf(at.centre);
  if (cell == car.cell) return;
  Unfile(slot);
  car.cell = cell;
  File(slot);
}

void TrafficSystem::RemoveFarCar(int slot) {
  if (slot < 0 || size_t(slot) >= far_cars_.size() || !far_cars_[size_t(slot)].used) return;
  Unfile(slot);
  far_cars_[size_t(slot)].used = false;
  free_slots_.push_back(slot);
}

std::uint64_t TrafficSystem::CellKey(int column, int row) {
  return (std::uint64_t(std::uint32_t(column)) << 32) | std::uint32_t(row);
}

std::uint64_t TrafficSystem::CellOf(const Vec2& centre) {
  return CellKey(int(std::floor(centre.x / kFarCell)), int(std::floor(centre.y / kFarCell)));
}

void TrafficSystem::File(int slot) { far_cells_[far_cars_[size_t(slot)].cell].push_back(slot); }

void TrafficSystem::Unfile(int slot) {
  auto it = far_cells_.find(far_cars_[size_t(slot)].cell);
  if (it == far_cells_.end()) return;
  std::vector<int>& slots = it->second;
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i] == slot) {
      slots[i] = slots.back();
      slots.pop_back();
      break;
    }
}

bool TrafficSystem::FarWayBlocked(int slot, const Footprint& at) const {
  // Farther apart than both half lengths, both half widths and the gaps, two footprints cannot
  // touch: only the cells within that reach of `at` can hold a car in its way.
  const float search = at.half.x + at.half.y + far_reach_ + 2.0f * kFootprintGap;
  const int column_low = int(std::floor((at.centre.x - search) / kFarCell));
  const int column_high = int(std::floor((at.centre.x + search) / kFarCell));
  const int row_low = int(std::floor((at.centre.y - search) / kFarCell));
  const int row_high = int(std::floor((at.centre.y + search) / kFarCell));
  for (int column = column_low; column <= column_high; ++column)
    for (int row = row_low; row <= row_high; ++row) {
      auto it = far_cells_.find(CellKey(column, row));
      if (it == far_cells_.end()) continue;
      for (int i : it->second) {
        if (i == slot) continue;
        const FarCar& other = far_cars_[size_t(i)];
        const Vec2 between = other.at.centre - at.centre;
        const float reach = at.half.y + other.at.half.y + at.half.x + other.at.half.x + 2.0f * kFootprintGap;
        if (glm::dot(between, between) > reach * reach) continue;
        if (glm::dot(between, at.forward) > 0.0f && Overlap(at, other.at)) return true;
      }
    }
  return false;
}

bool TrafficSystem::Overlap(const Footprint& a, const Footprint& b) {
  // Separating axes: the two sides of each rectangle.
  const Vec2 a_right(a.forward.y, -a.forward.x), b_right(b.forward.y, -b.forward.x);
  const Vec2 between = b.centre - a.centre;
  auto radius = [](const Footprint& f, const Vec2& right, const Vec2& axis) {
    return (f.half.x + kFootprintGap) * std::fabs(glm::dot(right, axis)) +
           (f.half.y + kFootprintGap) * std::fabs(glm::dot(f.forward, axis));
  };
  for (const Vec2& axis : {a_right, a.forward, b_right, b.forward})
    if (std::fabs(glm::dot(between, axis)) > radius(a, a_right, axis) + radius(b, b_right, axis)) return false;
  return true;
}

void TrafficSystem::InverseCarDirection(bool actualside) {
  // Both lists first: switching a child off must not hide a marking object from the second search.
  const std::vector<SceneObject*> normal = find_all_active(engine(), "Road-Mark");
  const std::vector<SceneObject*> reversed = find_all_active(engine(), "Road-Mark-Rev");
  for (SceneObject* mark : normal) {
    if (SceneObject* child = direct_child(*mark, "RoadMark"))
      child->set_active(actualside);
    else
      log::error("traffic: {} has no child \"RoadMark\"; left as it is", mark->path());
  }
  for (SceneObject* mark : reversed) {
    if (SceneObject* child = direct_child(*mark, "RoadMarkRev"))
      child->set_active(!actualside);
    else
      log::error("traffic: {} has no child \"RoadMarkRev\"; left as it is", mark->path());
  }
}

void TrafficSystem::LoadCars(bool intense) {
  if (IaCars.empty()) {
    log::error("traffic: {} has no car models in IaCars; no traffic spawned", object().path());
    return;
  }
  if (SceneObject* old = engine().find("CarContainer")) engine().destroy_immediate(*old);
  SceneObject& container = engine().create_object("CarContainer");

  const int model_count = int(IaCars.size());
  auto pick_model = [&]() -> const SceneObject& {
    const int r = math::clamp(engine().random().range(0, model_count), 0, model_count - 1);
    return IaCars[size_t(r)].checked();
  };
  int n = 0;
  auto spawn = [&](const SceneObject& model, const Vec3& position, const Quat& rotation, SceneObject& lane) {
    SceneObject& car = engine().copy_from_model(model, position, rotation, &container);
    if (TrafficCar* driver = car.get_component<TrafficCar>()) {
      driver->path = lane.ref();
      driver->spawner = this;
    } else {
      log::error("traffic: car model {} has no TrafficCar; the copy stands still", model.path());
    }
    ++n;
  };

  for (KivoWaypointsContainer* lane : engine().find_objects_of_type<KivoWaypointsContainer>()) {
    if (lane->waypoints.size() < 2 || !lane->waypoints[0].get() || !lane->waypoints[1].get()) {
      log::error("traffic: lane {} has fewer than two nodes; no car put on it", lane->object().path());
      continue;
    }
    const Transform& node0 = lane->waypoints[0]->transform();
    const Transform& node1 = lane->waypoints[1]->transform();
    spawn(pick_model(), node0.position(), node0.rotation(), lane->object());
    if (intense && glm::length(node1.position() - node0.position()) > kLongFirstSegment) {
      spawn(pick_model(), math::lerp(node0.position(), node1.position(), kSecondCarAt), node0.rotation(),
            lane->object());
    }
  }
  log::info("{} vehicles were instantiated", n);
}

}  // namespace rr
