#pragma once
namespace rr {
// Registers the level play components (GameManager, CarCollision, LevelData, LevelInfo,
// CheckPointAnimate, RingSwitchOff, Timer, the mini-map and the small level scripts) with the
// scene loader. Registering twice is harmless.
void register_play_components();
// Registers every type the level scene file names: the level play components and those of the
// layers they build on (scene settings, physics, render, audio, UI, vehicle with its extras,
// traffic), for the tests and benchmarks that load the level without the whole game.
void register_level_scene_components();
}  // namespace rr
