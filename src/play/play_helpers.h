#pragma once
// Small helpers the level components share: switching referenced objects on and off, reaching an
// entry of a reference array with a clear scene error, and asking the ad scheduler for an
// interstitial when it exists.
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace rr::play {

// Switches a referenced object; a missing reference is a scene error (thrown).
inline void set_active(const ObjectRef& object, bool active) { object->set_active(active); }

// Entry `index` of a reference array; out of range or dead is a scene error naming the array.
SceneObject& entry(const std::vector<ObjectRef>& array, int index, const char* array_name);

// The ad scheduler's ShowAd, skipped when there is no scheduler.
void show_ad_if_any();

// True when `object` or one of its ancestors carries the tag.
bool has_tag_up(const SceneObject& object, std::string_view tag);

}  // namespace rr::play
