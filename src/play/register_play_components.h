#pragma once
namespace rr {
// Registers the level play components (GameManager, CarCollision, LevelData, LevelInfo,
// CheckPointAnimate, RingSwitchOff, Timer, the mini-map and the small level scripts) with the
// scene loader. Registering twice is harmless.
void register_play_components();
}  // namespace rr
