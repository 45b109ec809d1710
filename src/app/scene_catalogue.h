#pragma once
// Fills the scene manager from assets/scenes/scenes.json: the build list by index and the named
// scenes. A scene whose file is missing is still listed; loading it logs why it failed.

#include <string>

namespace rr {

class Engine;

// Returns false with a message when the catalogue itself cannot be read.
bool load_scene_catalogue(Engine& engine, const std::string& assets_dir, std::string& error);

// The folder of the game's assets: the given one, next to an installed executable, or the tree.
std::string find_assets_dir(const std::string& given, const char* argv0);

}  // namespace rr
