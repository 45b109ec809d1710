/*
 * Lookups shared by the level components: a bad array entry ends in a SceneError that names the
 * array and the index, while an absent ad scheduler is passed over silently.
 */
#include "play/play_helpers.h"

#include <fmt/format.h>

#include "ads/ad_manager.h"
#include "platform/core/object.h"

namespace rr::play {

SceneObject& entry(const std::vector<ObjectRef>& array, int index, const char* array_name) {
  if (index < 0 || static_cast<size_t>(index) >= array.size())
    throw SceneError(fmt::format("{} has no entry {} (it has {})", array_name, index, array.size()));
  SceneObject* object = array[static_cast<size_t>(index)].get();
  if (!object) throw SceneError(fmt::format("{} entry {} is missing", array_name, index));
  return *object;
}

void show_ad_if_any() {
  if (AdManager* ads = AdManager::Instance.get()) ads->ShowAd();
}

bool has_tag_up(const SceneObject& object, std::string_view tag) {
  // The climb starts at the object itself, so a collider on a child part still finds the tag on
  // the bus.
  for (const SceneObject* at = &object; at; at = at->parent())
    if (at->compare_tag(tag)) return true;
  return false;
}

}  // namespace rr::play
