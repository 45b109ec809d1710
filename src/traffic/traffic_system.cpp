/*
 * Fills the lanes with cars at start, keeps the cameras' ground positions current each frame, and
 * answers the cars' questions about sight and about far cars in their way. Far cars live in slots,
 * and a grid of cells lists those slots by the centre of each footprint. Adding, moving and
 * removing a car keep slot and grid in step through `File` and `Unfile`, which both read the cell
 * key stored in the slot. The blocking test and the ray test share one cell walk, widened by the
 * largest footprint reach seen so far, and then measure each candidate exactly.
 */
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

// An inactive object ends the walk for its whole subtree. The walk goes on below a match, so
// nested objects of the same name are collected too.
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

// Looks one level down and ignores whether the child is active, so a marking child that was
// switched off can be found and switched on again.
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
  // The count starts at 300 after a search, so the next one runs on the 300th frame. A camera
  // created in between goes unnoticed until then.
  if (--frames_to_search_ <= 0) FindCameras();
  PlaceViewers();
}

void TrafficSystem::FindCameras() {
  // A walk over every component of the scene: rare, and the kept list is what each frame reads.
  cameras_.clear();
  // Cameras that are off are kept as well, so one switched on between searches counts from the
  // next `PlaceViewers`.
  for (Camera* camera : engine().find_objects_of_type<Camera>(/*include_inactive=*/true)) cameras_.emplace_back(camera);
  frames_to_search_ = kCameraSearchFrames;
}

void TrafficSystem::PlaceViewers() {
  viewers_.clear();
  for (const Ref<Camera>& ref : cameras_) {
    const Camera* camera = ref.get();
    if (!camera || !camera->is_active_and_enabled()) continue;
    const Vec3 at = camera->transform().position();
    // The second component holds world z, which is why `InSight` subtracts `viewer.y` from `at.z`.
    viewers_.emplace_back(at.x, at.z);
  }
}

bool TrafficSystem::InSight(const Vec3& at, float reach) const {
  if (viewers_.empty()) return true;
  const float reach_squared = reach * reach;
  for (const Vec2& viewer : viewers_) {
    const float dx = at.x - viewer.x, dz = at.z - viewer.y;
    // Strictly less: with a reach of 100 m, a viewer 60 m and 80 m away along the axes gives 10000
    // against 10000 and does not count.
    if (dx * dx + dz * dz < reach_squared) return true;
  }
  return false;
}

TrafficSystem::FarCarId TrafficSystem::AddFarCar(const Footprint& at) {
  const FarCarId id = far_cars_.insert({at, CellOf(at.centre)});
  // Width plus length is never less than the half diagonal, so it bounds the footprint at any
  // heading. The value only grows: after a large car leaves, searches stay wider than needed but
  // miss nobody.
  far_reach_ = std::max(far_reach_, at.half.x + at.half.y);
  File(id.index);
  return id;
}

void TrafficSystem::MoveFarCar(FarCarId id, const Footprint& at) {
  FarCar* car = far_cars_.get(id);
  if (!car) return;
  car->at = at;
  far_reach_ = std::max(far_reach_, at.half.x + at.half.y);
  const std::uint64_t cell = CellOf(at.centre);
  if (cell == car->cell) return;
  // `Unfile` finds the old cell through the stored key, so it must run before the key changes;
  // otherwise the slot would stay listed in the old cell.
  Unfile(id.index);
  car->cell = cell;
  File(id.index);
}

void TrafficSystem::RemoveFarCar(FarCarId id) {
  if (!far_cars_.get(id)) return;
  // Must come before the removal, because the cell key is read from the slot.
  Unfile(id.index);
  far_cars_.remove(id);
}

std::uint64_t TrafficSystem::CellKey(int column, int row) {
  // The row goes through 32 bits unsigned so that a negative one does not spread its sign over the
  // column half. Column -1, row 2 gives 0xFFFFFFFF00000002, and casting each half back to int
  // restores both.
  return (std::uint64_t(std::uint32_t(column)) << 32) | std::uint32_t(row);
}

std::uint64_t TrafficSystem::CellOf(const Vec2& centre) {
  // Rounds down rather than towards zero: x = -3 gives column -1 and x = 3 gives column 0.
  // Truncation would put both in column 0 and make that cell twice as wide.
  return CellKey(int(std::floor(centre.x / kFarCell)), int(std::floor(centre.y / kFarCell)));
}

const std::vector<std::uint32_t>* TrafficSystem::Cell(int column, int row) const {
  const int c = column - column_low_, r = row - row_low_;
  if (c < 0 || r < 0 || c >= columns_ || r >= rows_) return nullptr;
  return &far_cells_[size_t(r) * size_t(columns_) + size_t(c)];
}

void TrafficSystem::File(std::uint32_t slot) {
  const std::uint64_t key = far_cars_.at(slot).cell;
  const int column = int(std::uint32_t(key >> 32)), row = int(std::uint32_t(key));
  if (!Cell(column, row)) {
    // Grow the grid to take in the cell, with room on that side for the next few.
    constexpr int kSpare = 8;
    // An empty grid takes its bounds from the new cell alone: column 5 gives -3 to 13, 17 columns.
    // If column -4 follows, the low bound moves to -12 and the high one stays 13, so the grid
    // never shrinks.
    const int column_low = columns_ == 0 ? column - kSpare : std::min(column_low_, column - kSpare);
    const int row_low = rows_ == 0 ? row - kSpare : std::min(row_low_, row - kSpare);
    const int column_high = columns_ == 0 ? column + kSpare : std::max(column_low_ + columns_ - 1, column + kSpare);
    const int row_high = rows_ == 0 ? row + kSpare : std::max(row_low_ + rows_ - 1, row + kSpare);
    const int columns = column_high - column_low + 1, rows = row_high - row_low + 1;
    std::vector<std::vector<std::uint32_t>> cells(size_t(columns) * size_t(rows));
    // Moves each list to the index its absolute row and column have in the new grid. The keys
    // stored in the cars are absolute and stay valid. The old bounds are needed here, so they are
    // overwritten only afterwards.
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < columns_; ++c)
        cells[size_t(r + row_low_ - row_low) * size_t(columns) + size_t(c + column_low_ - column_low)] =
            std::move(far_cells_[size_t(r) * size_t(columns_) + size_t(c)]);
    far_cells_ = std::move(cells);
    column_low_ = column_low;
    row_low_ = row_low;
    columns_ = columns;
    rows_ = rows;
  }
  Cell(column, row)->push_back(slot);
}

void TrafficSystem::Unfile(std::uint32_t slot) {
  const std::uint64_t key = far_cars_.at(slot).cell;
  std::vector<std::uint32_t>* cell = Cell(int(std::uint32_t(key >> 32)), int(std::uint32_t(key)));
  if (!cell) return;
  std::vector<std::uint32_t>& slots = *cell;
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i] == slot) {
      // Fills the gap with the last entry instead of shifting the rest, so the order within a cell
      // means nothing.
      slots[i] = slots.back();
      slots.pop_back();
      break;
    }
}

// Stops as soon as `visit` returns true. Cells are taken whole, so a visited car may lie outside
// the rectangle and the visitor must do the exact test itself.
template <typename Visit>
bool TrafficSystem::AnyInCells(const Vec2& low, const Vec2& high, Visit&& visit) const {
  const int column_low = int(std::floor(low.x / kFarCell)), column_high = int(std::floor(high.x / kFarCell));
  const int row_low = int(std::floor(low.y / kFarCell)), row_high = int(std::floor(high.y / kFarCell));
  for (int column = column_low; column <= column_high; ++column)
    for (int row = row_low; row <= row_high; ++row) {
      const std::vector<std::uint32_t>* cell = Cell(column, row);
      if (!cell) continue;
      for (std::uint32_t i : *cell)
        if (visit(i, far_cars_.at(i))) return true;
    }
  return false;
}

bool TrafficSystem::FarWayBlocked(FarCarId self, const Footprint& at) const {
  // Farther apart than both half lengths, both half widths and the gaps, two footprints cannot
  // touch: only the cells within that reach of `at` can hold a car in its way.
  const float search = at.half.x + at.half.y + far_reach_ + 2.0f * kFootprintGap;
  return AnyInCells(at.centre - Vec2(search), at.centre + Vec2(search), [&](std::uint32_t i, const FarCar& other) {
    if (i == self.index) return false;
    const Vec2 between = other.at.centre - at.centre;
    const float reach = at.half.y + other.at.half.y + at.half.x + other.at.half.x + 2.0f * kFootprintGap;
    // A cheap distance test that spares most distant pairs the four-axis test.
    if (glm::dot(between, between) > reach * reach) return false;
    // Only a car ahead blocks. When two cars with the same heading overlap, the rear one waits and
    // the front one can drive off; without this test both would stand still.
    return glm::dot(between, at.forward) > 0.0f && Overlap(at, other.at);
  });
}

bool TrafficSystem::FarCarOnRay(FarCarId self, const Vec3& from, const Vec3& direction, float t_low, float t_high,
                                float& at) const {
  // The course is not normalised, so t keeps its meaning along the full ray even when the ray
  // slopes.
  const Vec2 origin(from.x, from.z), course(direction.x, direction.z);
  const Vec2 a = origin + course * t_low, b = origin + course * t_high;
  // Cars are filed by their centres, so the box is widened to include a car whose centre lies off
  // the ray but whose body reaches it.
  const Vec2 low = glm::min(a, b) - Vec2(far_reach_), high = glm::max(a, b) + Vec2(far_reach_);
  float nearest = -1.0f;
  bool found = false;
  AnyInCells(low, high, [&](std::uint32_t i, const FarCar& other) {
    if (i == self.index) return false;
    // Slabs across and along the footprint: the stretch of t over the rectangle.
    const Footprint& f = other.at;
    const Vec2 right(f.forward.y, -f.forward.x);
    const Vec2 offset = origin - f.centre;
    float enter = t_low, leave = t_high;
    for (int axis = 0; axis < 2; ++axis) {
      const Vec2& unit = axis == 0 ? right : f.forward;
      const float half = axis == 0 ? f.half.x : f.half.y;
      const float start = glm::dot(offset, unit), rate = glm::dot(course, unit);
      // The ray runs parallel to this pair of sides, so dividing would be meaningless: it is
      // either between them for every t or misses the car.
      if (std::fabs(rate) < 1e-8f) {
        if (std::fabs(start) > half) return false;
        continue;
      }
      // For example, start -10, half 2 and rate 1 give t from 8 to 12. With `t_high` at 6, enter
      // becomes 8 and leave 6, which is a miss.
      float t0 = (-half - start) / rate, t1 = (half - start) / rate;
      if (t0 > t1) std::swap(t0, t1);
      enter = std::max(enter, t0);
      leave = std::min(leave, t1);
      if (enter > leave) return false;
    }
    if (!found || enter < nearest) nearest = enter;
    found = true;
    // Continues after a hit, since cells are not visited in order of distance and a later car may
    // be nearer.
    return false;
  });
  if (found) at = nearest;
  return found;
}

bool TrafficSystem::Overlap(const Footprint& a, const Footprint& b) {
  // Separating axes: the two sides of each rectangle.
  const Vec2 a_right(a.forward.y, -a.forward.x), b_right(b.forward.y, -b.forward.x);
  const Vec2 between = b.centre - a.centre;
  auto radius = [](const Footprint& f, const Vec2& right, const Vec2& axis) {
    // Half the length of the grown rectangle's shadow on the axis. One axis with a gap between the
    // two shadows proves the rectangles apart. Two cars in line, each with half length 2, have
    // radii of 2.25, so they overlap up to 4.5 m between centres.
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
  // Checked before the old container is destroyed, so a call without models leaves the present
  // traffic alone.
  if (IaCars.empty()) {
    log::error("traffic: {} has no car models in IaCars; no traffic spawned", object().path());
    return;
  }
  // Every copy is made under this container, so destroying it clears the previous load and
  // repeated calls do not pile up cars.
  if (SceneObject* old = engine().find("CarContainer")) engine().destroy_immediate(*old);
  SceneObject& container = engine().create_object("CarContainer");

  const int model_count = int(IaCars.size());
  auto pick_model = [&]() -> const SceneObject& {
    // The clamp keeps the index valid even if the draw returns its upper bound.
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
    // The size is tested first, so nodes 0 and 1 are read only when they exist.
    if (lane->waypoints.size() < 2 || !lane->waypoints[0].get() || !lane->waypoints[1].get()) {
      log::error("traffic: lane {} has fewer than two nodes; no car put on it", lane->object().path());
      continue;
    }
    const Transform& node0 = lane->waypoints[0]->transform();
    const Transform& node1 = lane->waypoints[1]->transform();
    spawn(pick_model(), node0.position(), node0.rotation(), lane->object());
    // A 60 m first segment gets its second car 24 m from node 0; one of exactly 50 m gets none.
    // That car takes node 0's rotation, which already points along the segment.
    if (intense && glm::length(node1.position() - node0.position()) > kLongFirstSegment) {
      spawn(pick_model(), math::lerp(node0.position(), node1.position(), kSecondCarAt), node0.rotation(),
            lane->object());
    }
  }
  log::info("{} vehicles were instantiated", n);
}

}  // namespace rr
