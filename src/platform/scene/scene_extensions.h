#pragma once
// What other modules add to the scene-file format: asset kinds ("assets": {"material": {...}})
// and settings sections ("settings": {"physics": {...}}). A loader or handler throws SceneError
// for bad data; the message is reported with the file and the asset or section name.

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

#include "platform/core/handle.h"

namespace rr {

class Engine;

// Makes an asset from its scene-file description. The name is the key it is listed under.
using AssetLoader =
    std::function<std::shared_ptr<Asset>(const std::string& name, const nlohmann::json& description, Engine& engine)>;

// Checks a settings section while the scene is built, and applies it once the old scene is gone.
struct SettingsSection {
  std::function<void(const nlohmann::json& section, Engine& engine)> validate;
  std::function<void(const nlohmann::json& section, Engine& engine)> apply;
};

void register_asset_kind(const std::string& kind, AssetLoader loader);
void register_settings_section(const std::string& name, SettingsSection section);

const AssetLoader* find_asset_kind(const std::string& kind);
const SettingsSection* find_settings_section(const std::string& name);

}  // namespace rr
