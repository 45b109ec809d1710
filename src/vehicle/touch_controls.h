#pragma once
// The on-screen controls a bus in touch control reads from the input state, by name. The chase
// camera's touch relay sets them from the level's drive buttons, the autopilot sets them when it
// drives in touch control; the bus copies them into its relay fields at each physics step.
// Throttle and steering run from -1 to 1 (negative throttle brakes or reverses, positive steering
// turns right); the hand brake, the boost and the horn are held while not 0.

namespace rr::touch_controls {

inline constexpr const char* kAccelForward = "TouchAccelForward";
inline constexpr const char* kAccelBack = "TouchAccelBack";
inline constexpr const char* kSteer = "TouchSteer";
inline constexpr const char* kHandBrake = "TouchHandBrake";
inline constexpr const char* kBoost = "TouchBoost";
inline constexpr const char* kHorn = "TouchHorn";

}  // namespace rr::touch_controls
