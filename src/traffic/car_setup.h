#pragma once
// The set-up operation that prepares a traffic car model while it is authored: wheel models by
// name ("FR", "FL", "BR", "BL", optional "BR2" and "BL2"), a rigid body of at least 4000 kg, the
// probe origin "RayC", `maxSteerAngle` from the wheelbase, one wheel collider per main wheel on a
// child "<wheel> - WheelCollider", and the centre of mass. Nothing calls it while the game runs;
// the car-model builder (car_models.h) and the level generator do.
//
// Wheel models are searched in the car's own tree, active or not, so a model can be set up while
// it is already an inactive template.

#include <string_view>

namespace rr {

class SceneObject;
class TrafficCar;
class WheelCollider;

// The first object named `wheelName` below `car` (depth first), or null.
SceneObject* GetTransformWheel(SceneObject& car, std::string_view wheelName);
// Replaces the wheel collider of wheel w (0 front right, 1 front left, 2 back right, 3 back left).
WheelCollider* SetWheelComponent(TrafficCar& driver, int w);
void Configure(TrafficCar& driver);

// The whole-number steering limit for a wheelbase in metres: floor(wheelbase × 12) in [35, 72].
// A wheelbase a hair under a whole value from float positions still counts as that value.
int MaxSteerAngleFor(float wheelbase);

}  // namespace rr
