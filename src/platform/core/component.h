#pragma once
// Behaviour components: the game's code, attached to scene objects and called by the engine.
//
// Hooks, by when they run (the engine's frame order is documented in engine.h):
//   on_create()        the first time the object is active in the hierarchy; fields are loaded.
//                      Every on_create of a loaded scene runs before any on_start.
//   on_enable()        after on_create, and each time the component or its object turns on
//   on_disable()       when the component or its object turns off, and before on_destroy
//   on_start()         once, before the component's first physics step or frame hook
//   on_physics_step()  every fixed step of scaled time (none while the time scale is 0)
//   on_frame()         every frame
//   on_after_frame()   every frame, after all frame hooks
//   on_contact_begin() a solid contact of this object's collider (or its body's) began
//   on_trigger_enter() a collider entered a trigger of this object, or this object entered one
//   on_ui()            the immediate-mode UI pass, once per frame
//   on_app_pause()     the app was sent to the background (true) or came back (false)
//   on_destroy()       the object or component is going; its handles read as none afterwards
// A disabled component gets no physics, frame, after-frame or UI calls. An exception thrown by a
// hook ends that hook for that call only; the engine logs it at error level and goes on.

#include <coroutine>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/component_type.h"
#include "platform/core/fields.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/routine.h"

namespace rr {

class SceneObject;
class Transform;
class Engine;

// What a contact-begin hook receives: the collider on the other side and where they touched.
struct Contact {
  Component* other_collider = nullptr;  // the other side's collider component
  SceneObject* other_object = nullptr;   // the object that collider sits on
  SceneObject* other_body_object = nullptr;  // the object of the other side's rigid body, if any
  Vec3 point{0};
  Vec3 normal{0, 1, 0};
  Vec3 relative_velocity{0};
};

class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual void on_create() {}
  virtual void on_enable() {}
  virtual void on_disable() {}
  virtual void on_start() {}
  virtual void on_physics_step() {}
  virtual void on_frame() {}
  virtual void on_after_frame() {}
  virtual void on_contact_begin(const Contact&) {}
  virtual void on_trigger_enter(Component& /*other_collider*/) {}
  virtual void on_ui() {}
  virtual void on_app_pause(bool /*paused*/) {}
  virtual void on_destroy() {}

  // Scene-authored settings, for loading and copying (see fields.h).
  virtual void fields(FieldVisitor&) {}

  SceneObject& object() const { return *object_; }
  Transform& transform() const;
  Engine& engine() const;
  const ComponentType& type() const { return *type_; }
  const std::string& type_name() const { return type_->name; }

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  // Reads the component's own mirror of its object's active-in-hierarchy flag: the physics sync
  // asks this of every collider every step.
  bool is_active_and_enabled() const { return enabled_ && !destroying_ && object_active_; }
  // Going, or queued to go at the end of this frame (itself or its object).
  bool destroy_pending() const;
  bool started() const { return started_; }
  uint64_t creation_order() const { return sequence_; }
  SlotId slot_id() const { return slot_; }

  template <class T>
  T* get_component() const;

  // Timed routines: run until their first wait now, then resume in the routine pass. They end
  // with this component, or when its object turns inactive.
  void start_routine(Routine routine);
  void stop_all_routines();

  // Delayed and repeating calls of this component's named operations, in scaled seconds.
  void call_after(std::string_view operation, float delay);
  void call_repeating(std::string_view operation, float delay, float interval);
  void cancel_call(std::string_view operation);
  void cancel_calls();
  bool is_invoking(std::string_view operation) const;

 private:
  friend class Engine;
  friend class SceneObject;
  friend class HookList;

  SceneObject* object_ = nullptr;
  const ComponentType* type_ = nullptr;
  SlotId slot_;
  uint64_t sequence_ = 0;
  bool enabled_ = true;
  bool object_active_ = false;  // mirrors the object's active-in-hierarchy flag for the hot loop
  bool created_ = false;     // on_create ran
  bool enabled_hook_ = false;  // on_enable ran without a matching on_disable
  bool started_ = false;
  bool start_queued_ = false;
  bool destroying_ = false;
  bool destroy_queued_ = false;
  bool runnable_ = false;  // enabled_ && object_active_ && started_ && !destroying_
  // Works runnable_ out again; the engine's hook lists follow it when it changes.
  void update_runnable();
};

template <class T>
unsigned overridden_hooks() {
  // &T::hook names Component's own function unless T (or a base between) overrides it.
  unsigned mask = 0;
  if (!std::is_same_v<decltype(&T::on_physics_step), void (Component::*)()>) mask |= kHookPhysicsStep;
  if (!std::is_same_v<decltype(&T::on_frame), void (Component::*)()>) mask |= kHookFrame;
  if (!std::is_same_v<decltype(&T::on_after_frame), void (Component::*)()>) mask |= kHookAfterFrame;
  if (!std::is_same_v<decltype(&T::on_ui), void (Component::*)()>) mask |= kHookUi;
  return mask;
}

}  // namespace rr

#include "platform/core/object.h"

namespace rr {
template <class T>
T* Component::get_component() const {
  return object_->get_component<T>();
}
}  // namespace rr
