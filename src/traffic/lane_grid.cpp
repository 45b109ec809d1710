#include "traffic/lane_grid.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/physics/physics_system.h"
#include "platform/present/render/render_assets.h"
#include "platform/present/render/render_components.h"
#include "traffic/car_models.h"
#include "traffic/traffic_lights.h"
#include "traffic/traffic_system.h"
#include "traffic/waypoints.h"

namespace rr {
namespace {

constexpr float kLaneOffset = 2.0f;    // m right of the centre line
constexpr float kLaneSetBack = 10.0f;  // m from a crossing centre to a lane's first or last node
constexpr float kStreetWidth = 8.0f;
constexpr float kCrossingSize = 24.0f;   // m square: right turns cut the corner inside it
constexpr float kBarrierSetBack = 9.0f;  // m from the crossing centre: just past the last node
constexpr float kGrassDrop = 0.3f;
constexpr float kNodeSpacing = 15.0f;  // m between the later nodes

// The four directions, in the order east, north, west, south; right of d is (d.z, -d.x)... in
// this left-handed frame, right of +z is +x, so right(d) = (d.z, 0, -d.x).
const Vec3 kDirections[4] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
Vec3 right_of(const Vec3& d) { return {d.z, 0.0f, -d.x}; }

std::shared_ptr<MaterialAsset> paint(Engine& engine, const std::string& name, const nlohmann::json& description) {
  if (auto existing = engine.assets().find_as<MaterialAsset>(name)) return existing;
  auto asset = make_material_asset(name, description);
  engine.assets().add(asset);
  return asset;
}

std::shared_ptr<MeshAsset> cube(Engine& engine) {
  if (auto existing = engine.assets().find_as<MeshAsset>("Cube")) return existing;
  auto asset = make_mesh_asset("Cube", {{"shape", "box"}});
  engine.assets().add(asset);
  return asset;
}

// A box mesh of `size` whose top is at the object's origin plus `top`.
void look(Engine& engine, SceneObject& object, const Vec3& size, const std::shared_ptr<MaterialAsset>& material,
          float top = 0.0f) {
  SceneObject& shown = engine.create_object("Mesh", &object);
  shown.transform().set_local_position({0.0f, top - size.y * 0.5f, 0.0f});
  shown.transform().set_local_scale(size);
  MeshRenderer& renderer = shown.add_component<MeshRenderer>();
  renderer.mesh = AssetRef<MeshAsset>(cube(engine));
  renderer.material = AssetRef<MaterialAsset>(material);
  renderer.castShadows = false;
}

SceneObject& slab(Engine& engine, SceneObject* parent, const std::string& name, const Vec3& centre, const Vec3& size,
                 const std::string& tag, const std::shared_ptr<MaterialAsset>& material) {
  SceneObject& box = engine.create_object(name, parent);
  box.tag = tag;
  box.transform().set_position(centre);
  box.add_component<BoxCollider>().size = size;
  look(engine, box, size, material, size.y * 0.5f);
  return box;
}

SceneObject& lane(Engine& engine, SceneObject& parent, const std::string& name, const std::vector<Vec3>& points) {
  SceneObject& object = engine.create_object(name, &parent);
  for (size_t i = 0; i < points.size(); ++i) {
    SceneObject& node = engine.create_object(i == 0 ? "TF-01" : "node-" + std::to_string(i), &object);
    node.transform().set_position(points[i]);
  }
  object.add_component<KivoWaypointsContainer>();
  return object;
}

}  // namespace

SceneObject& MakeFlatGround(Engine& engine, SceneObject* parent, const std::string& name, const Vec3& top_centre,
                           float size, const std::string& tag) {
  SceneObject& ground = engine.create_object(name, parent);
  ground.tag = tag;
  ground.transform().set_position(top_centre);
  BoxCollider& box = ground.add_component<BoxCollider>();
  box.size = {size, 1.0f, size};
  box.center = {0.0f, -0.5f, 0.0f};
  return ground;
}

LaneGrid BuildLaneGrid(Engine& engine, const LaneGridOptions& options) {
  LaneGrid grid;
  for (int layer = 0; layer < physics::kLayerCount; ++layer)
    Physics::ignore_layer_collision(kTrafficBarrierLayer, layer);
  engine.begin_staging();

  const auto asphalt = paint(engine, "GridAsphalt", {{"color", {0.22, 0.22, 0.24, 1}}});
  const auto grass = paint(engine, "GridGrass", {{"color", {0.25, 0.45, 0.2, 1}}});
  const auto red = paint(engine, "GridLampRed", {{"color", {1, 0.1, 0.05, 1}}, {"emissive", {1, 0.1, 0.05}}});
  const auto yellow = paint(engine, "GridLampYellow", {{"color", {1, 0.8, 0.1, 1}}, {"emissive", {1, 0.8, 0.1}}});
  const auto green = paint(engine, "GridLampGreen", {{"color", {0.1, 1, 0.3, 1}}, {"emissive", {0.1, 1, 0.3}}});

  const int columns = std::max(options.columns, 1), rows = std::max(options.rows, 1);
  const float s = options.spacing;
  const float first_segment = math::clamp(options.first_segment, 6.0f, s - 2.0f * kLaneSetBack - 6.0f);
  auto crossing_at = [&](int i, int j) { return Vec3(float(i) * s, 0.0f, float(j) * s); };
  auto inside = [&](int i, int j) { return i >= 0 && j >= 0 && i < columns && j < rows; };
  const int steps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

  grid.centre = {float(columns - 1) * s * 0.5f, 0.0f, float(rows - 1) * s * 0.5f};
  grid.half_extent = std::max(columns - 1, rows - 1) * s * 0.5f + 60.0f;

  SceneObject& city = engine.create_object("City");
  if (options.street_surfaces) {
    const float size = grid.half_extent * 2 + 200;
    SceneObject& ground = MakeFlatGround(engine, &city, "Grass", grid.centre - Vec3(0, kGrassDrop, 0), size, "grass");
    look(engine, ground, {size, 1, size}, grass);
  }
  SceneObject& mark = engine.create_object("Road-Mark", &city);
  SceneObject& lanes_root = engine.create_object("RoadMark", &mark);

  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) {
      const Vec3 b = crossing_at(i, j);
      const std::string here = std::to_string(i) + "_" + std::to_string(j);
      if (options.street_surfaces)
        slab(engine, &city, "Crossing-" + here, b - Vec3(0, 0.5f, 0), {kCrossingSize, 1, kCrossingSize}, "street",
             asphalt);
      for (int k = 0; k < 4; ++k) {
        const Vec3 d = kDirections[k];
        const Vec3 r = right_of(d);
        const int ni = i + steps[k][0], nj = j + steps[k][1];
        if (inside(ni, nj)) {
          // The lane from here toward the neighbour, and (for east and north) the street under both.
          // Nodes close together: a car steers straight at its target node, so after a turn it
          // regains the lane's line only as fast as the nodes come.
          std::vector<Vec3> points = {b + d * kLaneSetBack + r * kLaneOffset,
                                      b + d * (kLaneSetBack + first_segment) + r * kLaneOffset};
          const float run = s - 2.0f * kLaneSetBack - first_segment;
          const int segments = std::max(1, int(std::ceil(run / kNodeSpacing)));
          for (int n = 1; n <= segments; ++n)
            points.push_back(b + d * (kLaneSetBack + first_segment + run * float(n) / float(segments)) +
                             r * kLaneOffset);
          grid.lanes.push_back(&lane(engine, lanes_root, "Lane-" + here + "-" + std::to_string(k), points));
          if (options.street_surfaces && k < 2) {
            // In pieces of at most about 20 m: ray casts against one long thin box miss it in places.
            const float length = s - kCrossingSize;
            const int pieces = std::max(1, int(std::ceil(length / 20.0f)));
            const float piece = length / float(pieces);
            for (int p = 0; p < pieces; ++p) {
              const Vec3 centre = b + d * (kCrossingSize * 0.5f + piece * (float(p) + 0.5f)) - Vec3(0, 0.5f, 0);
              const Vec3 size = k == 0 ? Vec3(piece, 1, kStreetWidth) : Vec3(kStreetWidth, 1, piece);
              slab(engine, &city, "Street-" + here + "-" + std::to_string(k) + "-" + std::to_string(p), centre, size,
                   "street", asphalt);
            }
          }
        } else {
          // The street would leave the grid: a turnaround loop takes its place, entered where its
          // outgoing lane would start and left where its incoming lane would end.
          grid.lanes.push_back(&lane(
              engine, lanes_root, "Turn-" + here + "-" + std::to_string(k),
              {b + d * kLaneSetBack + r * kLaneOffset, b + d * 22.0f + r * 4.0f, b + d * 32.0f + r * 6.0f,
               b + d * 40.0f, b + d * 32.0f - r * 6.0f, b + d * 22.0f - r * 4.0f, b + d * 12.0f - r * kLaneOffset}));
          if (options.street_surfaces)
            slab(engine, &city, "Loop-" + here + "-" + std::to_string(k), b + d * 26.0f - Vec3(0, 0.5f, 0),
                 k % 2 == 0 ? Vec3(38, 1, 28) : Vec3(28, 1, 38), "street", asphalt);
        }
      }
      if (!options.lights) continue;

      // Lights: state objects with one head per approach, barriers per approach direction.
      SceneObject& crossing = engine.create_object("Lights-" + here, &city);
      crossing.transform().set_position(b);
      TrafficLightState state;
      auto state_object = [&](const char* name, const std::shared_ptr<MaterialAsset>& a_colour,
                              const std::shared_ptr<MaterialAsset>& b_colour) {
        SceneObject& object = engine.create_object(name, &crossing);
        for (int k = 0; k < 4; ++k) {
          const Vec3 d = kDirections[k];  // heads stand at the right kerb of the approach from -d
          const Vec3 at = b - d * (kLaneSetBack + 1.0f) + right_of(d) * (kStreetWidth * 0.5f + 0.5f) + Vec3(0, 3, 0);
          SceneObject& head = engine.create_object("Head", &object);
          head.transform().set_position(at);
          head.transform().set_local_scale({0.5f, 0.5f, 0.5f});
          MeshRenderer& renderer = head.add_component<MeshRenderer>();
          renderer.mesh = AssetRef<MeshAsset>(cube(engine));
          renderer.material = AssetRef<MaterialAsset>(k % 2 == 0 ? a_colour : b_colour);
        }
        return object.ref();
      };
      state.t31 = state_object("t31", green, red);
      state.t21 = state_object("t21", yellow, red);
      state.t13 = state_object("t13", red, green);
      state.t12 = state_object("t12", red, yellow);
      state.t11 = state_object("t11", red, red);
      auto barrier_set = [&](const char* name, int first_direction) {
        SceneObject& object = engine.create_object(name, &crossing);
        for (int k = first_direction; k < 4; k += 2) {
          const Vec3 d = kDirections[k];  // barrier across the lane arriving along d
          SceneObject& bar = engine.create_object("Barrier", &object);
          bar.layer = kTrafficBarrierLayer;
          bar.transform().set_position(b - d * kBarrierSetBack + right_of(d) * kLaneOffset + Vec3(0, 0.75f, 0));
          bar.transform().set_rotation(math::look_rotation(d));
          bar.add_component<BoxCollider>().size = {3.5f, 1.5f, 0.3f};
          grid.barriers.push_back(&bar);
        }
        return object.ref();
      };
      state.stop13 = barrier_set("stop13", 0);  // approach A: along x
      state.stop31 = barrier_set("stop31", 1);  // approach B: along z
      crossing.add_component<TrafficLights>().tState = state;
      grid.crossings.push_back(&crossing);
    }
  }
  if (!options.street_surfaces) {
    const float size = grid.half_extent * 2 + 200;
    SceneObject& ground = MakeFlatGround(engine, &city, "Ground", grid.centre, size, "street");
    look(engine, ground, {size, 1, size}, asphalt);
  }
  if (options.spawner) {
    SceneObject& traffic = engine.create_object("Traffic");
    grid.spawner = &traffic.add_component<TrafficSystem>();
    grid.spawner->intenseTraffic = options.intenseTraffic;
    traffic.add_component<TrafficCarModels>();
  }
  engine.end_staging(true);
  return grid;
}

}  // namespace rr
