/*
 * Reads driving figures from a bus model's components and scales them against a fleet for display.
 * as_array() sets the order of the four bars, which kGarageBarNames shares.
 */
#include "menu/garage_figures.h"

#include <algorithm>

#include "platform/core/object.h"
#include "platform/physics/physics_components.h"
#include "vehicle/bus_card.h"
#include "vehicle/bike_control.h"

namespace rr {

namespace {

constexpr float kLowestShare = 0.2f;
constexpr float kSharedShare = 0.6f;

std::array<float, kGarageBars> as_array(const BusFigures& f) {
  return {f.topSpeed, f.acceleration, f.braking, f.steering};
}

}  // namespace

BusFigures figures_of(const SceneObject& model) {
  BusFigures f;
  const auto* card = model.get_component<BusCard>();
  f.name = card && !card->displayName.empty() ? card->displayName : model.name;
  const auto* control = model.get_component<BikeControl>();
  if (!control) return f;
  const auto* body = model.get_component<RigidBody>();
  // A missing body or a mass of zero counts as one tonne, which keeps the divisions below defined.
  const float tonnes = body && body->mass > 0 ? body->mass / 1000.0f : 1.0f;
  const BikeControl::BikeSetting& s = control->bikeSetting;
  f.topSpeed = s.LimitForwardSpeed;
  f.acceleration = s.bikePower / tonnes;
  f.braking = s.brakePower / tonnes;
  f.steering = s.maxSteerAngle;
  return f;
}

std::array<float, kGarageBars> bar_shares(const BusFigures& bus, std::span<const BusFigures> fleet) {
  std::array<float, kGarageBars> shares{};
  const auto mine = as_array(bus);
  for (int k = 0; k < kGarageBars; ++k) {
    // Starting from the bus's own figure keeps it between lo and hi even when the fleet is empty
    // or lacks this bus.
    float lo = mine[k], hi = mine[k];
    for (const BusFigures& other : fleet) {
      lo = std::min(lo, as_array(other)[k]);
      hi = std::max(hi, as_array(other)[k]);
    }
    // In a fleet from 60 to 100, a figure of 80 gives 0.2 + 0.8 * 20 / 40 = 0.6. Equal ends would
    // divide by zero, hence the fixed share.
    shares[k] = hi > lo ? kLowestShare + (1.0f - kLowestShare) * (mine[k] - lo) / (hi - lo) : kSharedShare;
  }
  return shares;
}

}  // namespace rr
