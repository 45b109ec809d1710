#pragma once
// What the garage shows of each bus: its name and four bars, top speed, acceleration, braking and
// steering, taken from the driving figures of the bus model the level drives (its BusCard, its
// vehicle controller's settings and its rigid body's mass). A bar is the bus's place within the
// fleet: the fleet's lowest figure fills a fifth of the bar, its highest the whole bar.
#include <array>
#include <span>
#include <string>

namespace rr {

class SceneObject;

struct BusFigures {
  std::string name;
  float topSpeed = 0;      // the controller's forward speed limit (bus speed units)
  float acceleration = 0;  // engine power per tonne
  float braking = 0;       // brake torque per tonne
  float steering = 0;      // largest steer angle, degrees
};

inline constexpr int kGarageBars = 4;
inline constexpr const char* kGarageBarNames[kGarageBars] = {"TOP SPEED", "ACCELERATION", "BRAKING", "STEERING"};

// The figures of a bus model; a model without a controller gives zeros (and its object's name).
BusFigures figures_of(const SceneObject& model);

// The bus's four bar shares in [0.2, 1] against the fleet; a figure the whole fleet shares fills 0.6.
std::array<float, kGarageBars> bar_shares(const BusFigures& bus, std::span<const BusFigures> fleet);

}  // namespace rr
