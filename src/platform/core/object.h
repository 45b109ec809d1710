#pragma once
// Scene objects: a name, a tag, a layer, an own active flag and the derived active-in-hierarchy
// flag, a parent and ordered children, a transform and the components attached to it. Objects are
// created, copied and destroyed through the Engine (engine.h); they live in its slot table, so
// ObjectRef handles to them read as none once they are gone.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/transform.h"

namespace rr {

class Component;
class Engine;
struct ComponentType;

class SceneObject {
 public:
  SceneObject(Engine& engine, std::string object_name);
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  std::string name;
  std::string tag;  // none until one is given
  int layer = 0;

  Engine& engine() const { return *engine_; }
  ObjectRef ref() const {
    ObjectRef handle;
    handle.set_id(slot_);
    return handle;
  }
  SlotId slot_id() const { return slot_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  void set_active(bool active);
  bool compare_tag(std::string_view other) const { return tag == other; }
  bool is_model() const { return is_model_; }
  // Destroyed, or queued to be at the end of this frame (it or an ancestor).
  bool destroy_pending() const;

  SceneObject* parent() const { return parent_; }
  SceneObject& root();
  const std::vector<SceneObject*>& children() const { return children_; }
  size_t child_count() const { return children_.size(); }
  SceneObject* child(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
  // Moves this object under a new parent (null: a root), at the end of its children. With
  // keep_world the world position, rotation and scale stay as they were.
  void set_parent(SceneObject* new_parent, bool keep_world = true);
  // Finds a descendant by a path of child names ("Body/Wheels/FL"), inactive ones included.
  SceneObject* find_child(std::string_view path) const;
  bool is_descendant_of(const SceneObject& ancestor) const;
  // "Root/Child/Grandchild", for messages.
  std::string path() const;

  template <class T>
  T& add_component();
  Component& add_component(const ComponentType& type);

  template <class T>
  T* get_component() const;
  template <class T>
  std::vector<T*> get_components() const;
  // This object first, then its descendants depth-first; inactive ones only when asked.
  template <class T>
  T* get_component_in_children(bool include_inactive = false) const;
  template <class T>
  std::vector<T*> get_components_in_children(bool include_inactive = false) const;
  // This object first, then its ancestors.
  template <class T>
  T* get_component_in_parent() const;
  Component* get_component(const ComponentType& type) const;
  std::span<const std::unique_ptr<Component>> components() const { return components_; }

 private:
  friend class Engine;
  template <class T>
  void collect_in_children(std::vector<T*>& out, bool include_inactive) const;

  Engine* engine_;
  Transform transform_;
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  SlotId slot_;
  std::size_t root_index_ = 0;  // where it stands in the engine's list of roots, while it is a root
  bool active_self_ = true;
  bool active_in_hierarchy_ = false;
  bool staged_ = false;      // built by a scene load that has not been committed yet
  bool is_model_ = false;    // a template for copies: never active, never found
  bool persistent_ = false;  // kept across scene loads
  bool destroy_queued_ = false;
  bool destroyed_ = false;
  bool tearing_down_ = false;  // in a destroy under way: its hook list entries wait for compaction
};

}  // namespace rr

#include "platform/core/component.h"

namespace rr {

template <class T>
T* SceneObject::get_component() const {
  for (const auto& component : components_) {
    if (component->destroying_) continue;
    if (auto* typed = dynamic_cast<T*>(component.get())) return typed;
  }
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::get_components() const {
  std::vector<T*> out;
  for (const auto& component : components_) {
    if (component->destroying_) continue;
    if (auto* typed = dynamic_cast<T*>(component.get())) out.push_back(typed);
  }
  return out;
}

template <class T>
void SceneObject::collect_in_children(std::vector<T*>& out, bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy_) return;
  for (const auto& component : components_) {
    if (component->destroying_) continue;
    if (auto* typed = dynamic_cast<T*>(component.get())) out.push_back(typed);
  }
  for (const SceneObject* child : children_) child->collect_in_children(out, include_inactive);
}

template <class T>
T* SceneObject::get_component_in_children(bool include_inactive) const {
  if (include_inactive || active_in_hierarchy_) {
    if (T* own = get_component<T>()) return own;
  }
  for (const SceneObject* child : children_) {
    if (T* found = child->get_component_in_children<T>(include_inactive)) return found;
  }
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::get_components_in_children(bool include_inactive) const {
  std::vector<T*> out;
  collect_in_children(out, include_inactive);
  return out;
}

template <class T>
T* SceneObject::get_component_in_parent() const {
  for (const SceneObject* at = this; at; at = at->parent_) {
    if (T* found = at->get_component<T>()) return found;
  }
  return nullptr;
}

template <class T>
T& SceneObject::add_component() {
  return static_cast<T&>(add_component(registry().of<T>()));
}

}  // namespace rr
