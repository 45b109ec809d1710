#pragma once
// Registers the vehicle's component types with the scene loader: BikeControl, BikeCamera,
// RearLookAt, Skidmarks and WheelSkidmarks (and the physics, render, UI and audio types they use).

namespace rr {

void register_vehicle_components();

}  // namespace rr
