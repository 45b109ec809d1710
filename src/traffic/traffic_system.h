#pragma once
// AI traffic: the spawner `TrafficSystem` and what a level scene must carry for the traffic.
//
// Module: waypoints.h (lanes and the entry-node cache), traffic_car.h (the driver),
// car_setup.h (preparing car models), car_models.h (the built-in low-poly models),
// traffic_lights.h (crossings), this file (spawner). Depends on the core, the scene loader, the
// physics components and the mesh renderer; nothing here knows the bus or the other subsystems.
//
// Start-up order (by execution priority, see register_traffic_components.h):
//   1. TrafficSystem::on_create: marking-set choice. With both sets active the reversed children
//      ("RoadMarkRev") are switched off, so their lanes never initialise.
//   2. KivoWaypointsContainer::on_create (every active lane): builds or takes the entry-node
//      cache (only the normal set's "TF-01" nodes), orients the nodes, finds successors.
//   3. TrafficSystem::on_start (after every on_create of the scene): LoadCars. Node 0 already faces
//      node 1, so each car starts along its lane.
//   4. Each car's TrafficCar::on_start: Init, the 0.02 s tick starts.
//
// ---- What the level generator must produce -----------------------------------------------------
//
// Road markings and lanes
//   - Road pieces carry "Road-Mark" objects, each with a direct child "RoadMark" (normal set, right-
//     hand traffic), and may carry "Road-Mark-Rev" objects with a direct child "RoadMarkRev"
//     (reversed set). Each set's lanes lie under that set's marking child, so switching the child
//     off removes its lanes, entry nodes and cars.
//   - A lane: an object with a `KivoWaypointsContainer` ("waypoints": the node objects in child
//     order, or leave it empty and the children are taken in order). At least two nodes; the first
//     is named "TF-01", no other node carries that name. Nodes are plain child objects at road-
//     surface height (the car model's origin is its ground contact), placed on the lane's centre
//     line; orientation is not needed (set at start).
//   - Lane rules, checked by the generator (a lane end without successors makes the car stop and
//     be removed after a minute):
//       * every lane's last node has at least one "TF-01" of another lane more than 8 m and less
//         than 35 m away, at a heading (seen along the last segment, clockwise) above 340° or below
//         80° (normal set) / above 280° or below 20° (reversed set): keep exact bounds 1° clear;
//       * no unwanted entry node falls into that window and distance (a lane of the opposite
//         direction would be taken as a successor);
//       * where a street ends (map edge, dead end), a turnaround lane takes the place of the
//         missing outgoing lane and ends where the missing incoming lane would (lane_grid.cpp);
//       * consecutive nodes more than 5 m apart (a car advances within 5 m) and, after the first
//         segment, at most about 15 m apart: a car steers straight at its target node, so after a
//         turn it regains the lane line only as fast as the nodes come (the soak showed cars 3 m
//         off the lane with 55 m between nodes);
//       * a first segment over 50 m gets a second car with intenseTraffic;
//       * street surfaces (tag "street") cover the turning paths: right turns cut the corner of a
//         crossing (a 24 m square crossing for lanes ending 10 m before its centre), turnaround
//         loops need about 28 m of width.
//   - One object "traffic-idx" with a `Tf01` may be generated; if absent the first lane makes it.
//
// Spawner
//   - One object with `TrafficSystem` ("intenseTraffic": true) and `TrafficCarModels` (which
//     builds the built-in models of car_models.h and fills an empty "IaCars"). Or "IaCars" lists
//     generated models ("models/<name>") of the same structure: root with RigidBody (≥ 4000 kg),
//     a BoxCollider body whose front ends before "RayC" (≥ 0.1 m), wheel models "FR", "FL",
//     "BR", "BL" (optional "BR2", "BL2") with a
//     MeshRenderer whose mesh is round in its y-z plane, children "<wheel> - WheelCollider" and
//     "RayC" made by Configure (car_setup.h), and a TrafficCar with `carSetting` in its authoring
//     ranges.
//   - Cars spawn under "CarContainer" (made by the spawner; the generator makes none).
//
// Crossings
//   - One object per crossing with `TrafficLights`; "tState": "t31", "t21", "t13", "t12", "t11"
//     (light heads: e.g. small emissive boxes or point lights on a pole per approach; each object
//     may hold the heads of every approach for that state) and "stop13" (approach A, the roads
//     along one axis) and "stop31" (approach B, the crossing road).
//   - A barrier: a BoxCollider (solid, not a trigger) on layer kTrafficBarrierLayer, spanning the
//     approach lanes of its approach only (never the exit lanes), about 1.5 m high from the road,
//     lying across the lanes at the stop line, about 1 m past the lane's last node (lane_grid.cpp:
//     last node 10 m, barrier 9 m before the crossing centre), so a waiting car's probe (0.5 m up,
//     6 m long) meets it. "stop13" and "stop31" may each hold several barrier children (one per
//     approach direction). The scene's physics settings make layer kTrafficBarrierLayer (9)
//     collide with no layer ("ignore_layer_collisions": [[9, 0], [9, 1], ... [9, 31]]), so the
//     bus and the cars drive through a standing barrier while casts still see it. Nothing else
//     goes on layer 9.
//   - Rings, checkpoints and drop points are triggers: the probe ignores triggers.
//
// ---- Spawner -----------------------------------------------------------------------------------
// `TrafficSystem` switches the reversed marking set off when both sets are present, then puts one
// car on every active lane at node 0 (and, with `intenseTraffic`, a second at 40 % of a first
// segment longer than 50 m), logs "<n> vehicles were instantiated" and keeps no list of its cars.
//
// ---- Sight --------------------------------------------------------------------------------------
// The spawner also keeps where the scene's cameras are (every camera that is on, the mini-map's
// too), refreshed each frame, for its cars' far driving (traffic_car.h): `InSight` tells whether a
// place lies within a reach of one of them, measured across the ground (a camera high above the
// bus sees what lies below it). The camera list is searched at start and every 5 s of frames; a
// scene without a camera that is on has everything in sight, so its cars always drive on wheels.
// Far cars have no bodies in the physics world, so the spawner keeps their ground footprints: a far
// car does not move into the footprint of another far car ahead of it (`FarWayBlocked`), as where
// two lanes join, and every car's probe meets far cars there (`FarCarOnRay`). The footprints are
// filed in a grid of square cells by their centres, so that a car looks only at the cars of the
// cells it could reach: the check costs the same for each car whether the city has a hundred or a
// thousand.

#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/handle.h"
#include "platform/core/slot_map.h"

namespace rr {

class Camera;

// The barrier layer: seen by casts, colliding with nothing (the scene's collision matrix).
inline constexpr int kTrafficBarrierLayer = 9;

class TrafficSystem : public Component {
 public:
  static constexpr float kLongFirstSegment = 50.0f;  // m: longer first segments get a second car
  static constexpr float kSecondCarAt = 0.4f;        // of the first segment, from node 0

  std::vector<ObjectRef> IaCars;
  bool intenseTraffic = false;

  void fields(FieldVisitor& v) override {
    v("IaCars", IaCars);
    v("intenseTraffic", intenseTraffic);
  }
  static void operations(OperationTable<TrafficSystem>& ops) {
    ops.add("InverseCarDirection", &TrafficSystem::InverseCarDirection);
    ops.add("LoadCars", &TrafficSystem::LoadCars);
  }

  void on_create() override;  // marking-set choice
  void on_start() override;   // LoadCars(intenseTraffic), once every lane has initialised
  void on_frame() override;   // where the cameras are now

  void InverseCarDirection(bool actualside);
  void LoadCars(bool intense);

  // Whether `at` lies within `reach` metres, across the ground, of a camera that is on; true when
  // no camera is on.
  bool InSight(const Vec3& at, float reach) const;

  static constexpr int kCameraSearchFrames = 300;  // frames between searches for new cameras

  // A far car's body seen from above: centre, heading (unit) and half extents across and along,
  // all on the ground plane (x, z).
  struct Footprint {
    Vec2 centre{0.0f}, forward{0.0f, 1.0f}, half{0.0f};
  };
  static constexpr float kFootprintGap = 0.25f;  // m kept clear around a far car's body
  // A far car's handle at the spawner; a handle whose car was removed names nothing, even once its
  // slot holds another car.
  struct FarCarId {
    std::uint32_t index = ~0u;  // the slot
    std::uint32_t generation = 0;
    friend bool operator==(const FarCarId&, const FarCarId&) = default;
  };
  FarCarId AddFarCar(const Footprint& at);
  void MoveFarCar(FarCarId car, const Footprint& at);
  void RemoveFarCar(FarCarId car);
  // Whether `at` (the next place of `car`) would overlap the footprint of another far
  // car whose centre lies ahead of it.
  bool FarWayBlocked(FarCarId car, const Footprint& at) const;
  // Whether two footprints, each grown by kFootprintGap, overlap.
  static bool Overlap(const Footprint& a, const Footprint& b);
  // Far cars have no bodies in the physics world, so a probe looks for them here: the distance
  // along the ray `from` + `direction` × t, t in [t_low, t_high], at which it first lies over the
  // footprint of a far car other than `car` (t_low when it starts over one), in `at`;
  // false when it meets none. Only the ray's course across the ground counts.
  bool FarCarOnRay(FarCarId car, const Vec3& from, const Vec3& direction, float t_low, float t_high, float& at) const;

 private:
  void FindCameras();
  void PlaceViewers();

  std::vector<Ref<Camera>> cameras_;  // every camera of the scene at the last search, on or off
  std::vector<Vec2> viewers_;         // ground positions (x, z) of the cameras that are on
  int frames_to_search_ = 0;
  struct FarCar {
    Footprint at;
    std::uint64_t cell = 0;
  };
  SlotMap<FarCarId, FarCar, 0> far_cars_;  // slots of cars gone back to their wheels are reused
  static constexpr float kFarCell = 16.0f;  // m, the side of a grid cell
  static std::uint64_t CellKey(int column, int row);
  static std::uint64_t CellOf(const Vec2& centre);
  void File(std::uint32_t slot);
  void Unfile(std::uint32_t slot);
  // The slots of the cell, or null for a cell outside the grid (which holds no car).
  const std::vector<std::uint32_t>* Cell(int column, int row) const;
  std::vector<std::uint32_t>* Cell(int column, int row) {
    return const_cast<std::vector<std::uint32_t>*>(static_cast<const TrafficSystem*>(this)->Cell(column, row));
  }
  // Visits the slots of every far car whose centre lies in a cell overlapping the rectangle.
  template <typename Visit>
  bool AnyInCells(const Vec2& low, const Vec2& high, Visit&& visit) const;
  // The cells of the grid, row-major from (column_low_, row_low_); it grows to take in every cell
  // a far car was filed in, so a look-up is an index, not a hash.
  std::vector<std::vector<std::uint32_t>> far_cells_;
  int column_low_ = 0, row_low_ = 0, columns_ = 0, rows_ = 0;
  float far_reach_ = 0.0f;  // the largest half width plus half length of any far car so far
};

}  // namespace rr
