#pragma once
// The built-in traffic car models, built as inactive templates in code and prepared by the set-up
// operation (car_setup.h): a saloon, a hatchback, a taxi, a van, a pickup and a six-wheeled box
// truck ("BR2", "BL2"), each at least 4000 kg, with `CarSetting` values inside their authoring
// ranges. Their bodies are low-poly shapes from the mesh toolkit (car_bodies.h), one mesh per
// material shared by every car of the model. A model's origin is its ground contact at rest, so a car placed on a node at road height
// stands on the road.
//
// `TrafficCarModels` is the scene's way to get them: a component that builds the models once at
// creation and hands them to every `TrafficSystem` whose `IaCars` is empty.

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "traffic/car_bodies.h"

namespace rr {

class Engine;
class SceneObject;

struct TrafficCarBlueprint {
  std::string name;
  Vec3 body_size;            // m: width, height, length of the lower body
  Vec3 cabin_size;           // m: the upper part on the body; its height sets the hull's
  float cabin_offset_z;      // m: the cabin's centre along the car (the body shape places it)
  float wheel_radius;        // m
  float wheel_width;         // m
  float track;               // m between the left and right wheel centres
  float front_axle_z;        // m ahead of the origin
  float rear_axle_z;         // m (negative: behind)
  float second_rear_axle_z;  // m; 0: no second rear axle
  float mass;                // kg, at least 4000
  CarBody body;
  std::vector<Color> paints;  // copies take them in turn; the first is the model's own
  float springs, dampers, carPower, brakePower, limitSpeed;
};

// The built-in models.
const std::vector<TrafficCarBlueprint>& traffic_car_blueprints();

// Builds one model as an inactive template named after the blueprint, set up and ready to copy.
SceneObject& BuildTrafficCarModel(Engine& engine, const TrafficCarBlueprint& blueprint);
// Builds the built-in models (each once per engine: later calls return the same ones).
std::vector<SceneObject*> BuildTrafficCarModels(Engine& engine);

class TrafficCarModels : public Component {
 public:
  void on_create() override;
};

}  // namespace rr
