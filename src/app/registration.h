#pragma once
// Registers every component type, asset kind and scene settings section of the game.

namespace rr {
void register_all_components();
}
