#pragma once
// Named assets (meshes, materials, textures, audio clips) that scene files and code refer to.
// Backends add them; scene files name them; an unknown name is a scene error at load time.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/handle.h"

namespace rr {

class AssetRegistry {
 public:
  void add(std::shared_ptr<Asset> asset);  // replaces an asset of the same name
  std::shared_ptr<Asset> find(std::string_view name) const;
  template <class T>
  std::shared_ptr<T> find_as(std::string_view name) const {
    return std::dynamic_pointer_cast<T>(find(name));
  }
  void clear() { assets_.clear(); }
  size_t size() const { return assets_.size(); }
  const std::unordered_map<std::string, std::shared_ptr<Asset>>& entries() const { return assets_; }

 private:
  std::unordered_map<std::string, std::shared_ptr<Asset>> assets_;
};

}  // namespace rr
