/*
 * Holds two tables keyed by name, asset loaders and settings sections, behind one mutex, for the
 * scene loader to consult.
 */
#include "platform/scene/scene_extensions.h"

#include <map>
#include <mutex>

namespace rr {
namespace {
struct Extensions {
  std::mutex mutex;
  std::map<std::string, AssetLoader> asset_kinds;
  std::map<std::string, SettingsSection> sections;
};
// Created on the first call, so registering also works from static initialisers elsewhere.
Extensions& extensions() {
  static Extensions instance;
  return instance;
}
}  // namespace

void register_asset_kind(const std::string& kind, AssetLoader loader) {
  std::lock_guard lock(extensions().mutex);
  extensions().asset_kinds[kind] = std::move(loader);
}

void register_settings_section(const std::string& name, SettingsSection section) {
  std::lock_guard lock(extensions().mutex);
  extensions().sections[name] = std::move(section);
}

const AssetLoader* find_asset_kind(const std::string& kind) {
  std::lock_guard lock(extensions().mutex);
  auto it = extensions().asset_kinds.find(kind);
  // The pointer stays valid after the lock is released, since map entries do not move and nothing
  // here erases them. Registering the kind again replaces the loader it points to.
  return it == extensions().asset_kinds.end() ? nullptr : &it->second;
}

const SettingsSection* find_settings_section(const std::string& name) {
  std::lock_guard lock(extensions().mutex);
  auto it = extensions().sections.find(name);
  return it == extensions().sections.end() ? nullptr : &it->second;
}

}  // namespace rr
