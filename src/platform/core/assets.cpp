/*
 * Keeps shared assets in a map keyed by their own names; adding null does nothing, finding an
 * unknown name gives null.
 */
#include "platform/core/assets.h"

namespace rr {

void AssetRegistry::add(std::shared_ptr<Asset> asset) {
  if (!asset) return;
  assets_[asset->name] = std::move(asset);
}

std::shared_ptr<Asset> AssetRegistry::find(std::string_view name) const {
  auto it = assets_.find(std::string(name));
  return it == assets_.end() ? nullptr : it->second;
}

}  // namespace rr
