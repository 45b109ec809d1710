/*
 * Turns slot ids into live objects through the current engine and back, and backs the throwing
 * dereference of the handle classes. Handles store no pointer to a scene object or component, so
 * each read looks the slot up again and can come back null. Asset handles differ: they own a
 * shared pointer and need no engine.
 */
#include "platform/core/handle.h"

#include <fmt/format.h>

#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "platform/core/component_type.h"
#include "platform/core/engine.h"

namespace rr {

SceneObject* resolve_object(SlotId id) {
  Engine* engine = Engine::current();
  return engine ? engine->object_at(id) : nullptr;
}

Component* resolve_component(SlotId id) {
  Engine* engine = Engine::current();
  return engine ? engine->component_at(id) : nullptr;
}

SlotId slot_of(const SceneObject* object) { return object ? object->slot_id() : SlotId{}; }
SlotId slot_of(const Component* component) { return component ? component->slot_id() : SlotId{}; }

SceneObject& ObjectRef::checked() const {
  SceneObject* object = get();
  if (!object) {
    throw SceneError(is_set() ? "the referenced object was destroyed" : "an object reference is not set");
  }
  return *object;
}

Component& RefBase::checked_base() const {
  Component* component = get_base();
  if (!component) {
    throw SceneError(is_set() ? fmt::format("the referenced {} was destroyed", target_name_)
                              : fmt::format("a {} reference is not set", target_name_));
  }
  return *component;
}

Asset& AssetRefBase::checked_base() const {
  if (!asset_) {
    // A name without an asset means the scene asked for something that was not found; no name
    // means nothing was assigned.
    throw SceneError(name_.empty() ? fmt::format("a {} asset reference is not set", target_name_)
                                   : fmt::format("{} asset \"{}\" is missing", target_name_, name_));
  }
  return *asset_;
}

// The returned pointer outlives the lock: map nodes stay put when the table grows, and an entry's
// string is not changed once filled, so handles can keep it.
const char* readable_type_name(const std::type_info& type) {
  static std::mutex mutex;
  static std::unordered_map<std::type_index, std::string> names;
  std::lock_guard lock(mutex);
  auto [it, inserted] = names.try_emplace(std::type_index(type));
  if (inserted) it->second = readable_type_name_of(type);
  return it->second.c_str();
}

}  // namespace rr
