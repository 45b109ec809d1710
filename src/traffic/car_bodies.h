#pragma once
// The look of a traffic car: a body shape built from the mesh toolkit (an extruded side profile
// with wheel arches, a glasshouse, rounded bumpers and lamps, lathed wheels with spokes) as one
// mesh per material, so every car of a model shares a handful of meshes and draws instanced.
//
// Only what shows comes from here: the car's hull collider, wheel colliders and driving figures
// stay with its blueprint (car_models.h). Car space: +z forward, +x right, y up, the origin at the
// ground contact at rest.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/present/render/mesh_data.h"

namespace rr {

struct TrafficCarBlueprint;

enum class CarBody { saloon, hatchback, taxi, van, pickup, box_truck };

// Each material's mesh of one body. `paint` is drawn in a plain white paint that each car tints
// (CarPaint); `trim` and `lamps` carry vertex colours; `tail_lamps` brighten while braking.
struct CarBodyMeshes {
  render::MeshData paint, trim, glass, lamps, tail_lamps;
  render::MeshData wheel;  // tyre, rim and spokes around x, centred, one per wheel object
};

// `simple`: the stand-in drawn while the car is small on screen (plain boxes, fewer arch and
// wheel segments, spokeless wheels); each part keeps its place and size.
CarBodyMeshes build_car_body(const TrafficCarBlueprint& blueprint, bool simple = false);

// The lower body's underside: the wheel colliders' probe starts above it.
float car_body_bottom(const TrafficCarBlueprint& blueprint);

// On a car's painted part: gives each copy the next paint of its model's list, so a street of
// cars of one model shows a few colours (the model itself keeps the first).
class CarPaint : public Component {
 public:
  std::vector<Color> paints;
  void fields(FieldVisitor& v) override;
  void on_create() override;

 private:
  static inline unsigned next_ = 0;  // counts copies over all models: colours cycle street-wide
};

}  // namespace rr
