/*
 * Keeps a scene object's place in the tree and answers questions about it by walking parent and
 * child links. Changes that reach beyond the object, such as activation, reparenting and attaching
 * components, are passed to the Engine.
 */
#include "platform/core/object.h"

#include "platform/core/engine.h"

namespace rr {

SceneObject::SceneObject(Engine& engine, std::string object_name)
    : name(std::move(object_name)), engine_(&engine), transform_(*this) {}

SceneObject::~SceneObject() = default;

void SceneObject::set_active(bool active) {
  if (active_self_ == active) return;
  // Set before the call, so the engine sees the new value.
  active_self_ = active;
  engine_->on_active_changed(*this);
}

bool SceneObject::destroy_pending() const {
  for (const SceneObject* at = this; at; at = at->parent_)
    if (at->destroy_queued_ || at->destroyed_) return true;
  return false;
}

SceneObject& SceneObject::root() {
  SceneObject* at = this;
  while (at->parent_) at = at->parent_;
  return *at;
}

void SceneObject::set_parent(SceneObject* new_parent, bool keep_world) {
  // Refuses a parent at or below this object: the loop would make the upward walks endless.
  if (new_parent == this || (new_parent && new_parent->is_descendant_of(*this))) return;
  // Read before reparenting, while the old parent still defines the world pose.
  Vec3 position = transform_.position();
  Quat rotation = transform_.rotation();
  Vec3 scale = transform_.lossy_scale();
  const bool moves = new_parent != parent_;
  engine_->reparent(*this, new_parent);
  if (moves) transform_.parent_changed();
  if (keep_world) {
    transform_.set_position_and_rotation(position, rotation);
    Vec3 parent_scale = new_parent ? new_parent->transform_.lossy_scale() : Vec3(1);
    // World scale 6 under a parent scale of 2 gives local 3.
    transform_.set_local_scale(scale / glm::max(parent_scale, Vec3(1e-6f)));
  }
}

// The first child with a matching name is taken, with no return to a later namesake if the rest
// fails. An empty path gives this object.
SceneObject* SceneObject::find_child(std::string_view path) const {
  const SceneObject* at = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const SceneObject* next = nullptr;
    for (const SceneObject* child : at->children_) {
      if (child->name == part) {
        next = child;
        break;
      }
    }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<SceneObject*>(at);
}

bool SceneObject::is_descendant_of(const SceneObject& ancestor) const {
  for (const SceneObject* at = parent_; at; at = at->parent_)
    if (at == &ancestor) return true;
  return false;
}

std::string SceneObject::path() const {
  if (!parent_) return name;
  return parent_->path() + "/" + name;
}

Component& SceneObject::add_component(const ComponentType& type) { return engine_->attach(*this, type); }

// Matches the exact type by address, unlike the template version, which also accepts derived
// types.
Component* SceneObject::get_component(const ComponentType& type) const {
  for (const auto& component : components_)
    if (!component->destroying_ && &component->type() == &type) return component.get();
  return nullptr;
}

}  // namespace rr
