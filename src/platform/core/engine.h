#pragma once
// The runtime: owns the scene objects and components, the clock, the input state, the scene
// manager, the preference store, the named assets and the backend systems, and runs the frame.
//
// One frame, in this order (run_frame):
//   1. systems' on_frame_begin (devices), input sources, input edges and axis smoothing;
//      systems' on_input (UI pointer events and the operations they call); then the frame's
//      scaled time, from the time scale as input left it (a pause pressed now stops this frame)
//   2. pending on_start calls
//   3. physics steps while the accumulated scaled time allows (fixed 0.02 s; none at time scale 0;
//      the frame time is capped at 1/3 s so a stall cannot spiral). Each step: pending on_start
//      calls, the components' on_physics_step, then the systems' on_physics_step (the physics world
//      steps and delivers its contact and trigger events)
//   4. due delayed and repeating calls, then due timed routines (scaled time); a repeating call
//      runs once per period that fell due in the frame (up to 10), so its pace is the game's
//      whatever the frame rate
//   5. pending on_start calls, then every component's on_frame
//   6. every component's on_after_frame
//   7. the UI pass (systems' on_ui_begin, components' on_ui, systems' on_ui_end), then on_render
//   8. deferred destroys, then a requested scene load; the memory of every object destroyed in
//      the frame is freed; systems' on_frame_end
// Components run each hook in execution order: ascending type priority, then creation order. A
// component created during a pass joins from the next pass; one created or enabled during a frame
// gets on_start before its first physics or frame hook.

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/clock.h"
#include "platform/core/component.h"
#include "platform/core/hook_list.h"
#include "platform/core/input.h"
#include "platform/core/object.h"
#include "platform/core/preference_store.h"
#include "platform/core/random.h"
#include "platform/core/scene_manager.h"
#include "platform/core/slot_map.h"
#include "platform/core/system.h"

namespace rr {

class Engine {
 public:
  // The engine becomes the current one (handles resolve through it) until it is destroyed; then
  // the engine that was current before it is again (engines nest, last made first gone).
  explicit Engine(std::unique_ptr<PreferenceStore> store = nullptr);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* current();

  Clock& clock() { return clock_; }
  InputState& input() { return input_; }
  SceneManager& scenes() { return scenes_; }
  PreferenceStore& store() { return *store_; }
  AssetRegistry& assets() { return assets_; }
  Random& random() { return random_; }
  void set_store(std::unique_ptr<PreferenceStore> store);

  // --- the frame ---
  void run_frame(float unscaled_delta_time);
  uint64_t frame_count() const { return clock_.frame_count(); }
  void add_input_source(InputSource* source);  // not owned
  void remove_input_source(InputSource* source);

  // --- systems ---
  template <class T>
  T& add_system(std::unique_ptr<T> system) {
    T& ref = *system;
    systems_.push_back(std::move(system));
    return ref;
  }
  template <class T>
  T* system() const {
    for (const auto& s : systems_)
      if (auto* typed = dynamic_cast<T*>(s.get())) return typed;
    return nullptr;
  }
  void remove_systems();

  // --- objects ---
  SceneObject& create_object(std::string name, SceneObject* parent = nullptr);
  // A deep copy of the model's tree: components are made fresh and get the model's described
  // fields; references into the model's tree point into the copy. Inactive copies stay inactive.
  SceneObject& copy_from_model(const SceneObject& model, SceneObject* parent = nullptr);
  SceneObject& copy_from_model(const SceneObject& model, const Vec3& position, const Quat& rotation,
                          SceneObject* parent = nullptr);
  void destroy(SceneObject& object);            // at the end of the frame
  void destroy(Component& component);          // at the end of the frame
  void destroy_immediate(SceneObject& object);  // now (not from inside the object's own hooks)
  void keep_across_scene_loads(SceneObject& object);
  void set_model(SceneObject& object);  // marks a tree as a model (template for copies)

  // Finds. Active objects only unless asked; models are never found.
  SceneObject* find(std::string_view name_or_path, bool include_inactive = false) const;
  SceneObject* find_with_tag(std::string_view tag) const;
  std::vector<SceneObject*> find_all_with_tag(std::string_view tag) const;
  template <class T>
  T* find_object_of_type(bool include_inactive = false) const;
  template <class T>
  std::vector<T*> find_objects_of_type(bool include_inactive = false) const;
  std::vector<SceneObject*> roots() const;  // scene and kept roots, in creation order
  size_t object_count() const { return objects_.size(); }

  // --- handles ---
  SceneObject* object_at(SlotId id) const;
  Component* component_at(SlotId id) const;

  // --- app lifecycle ---
  void set_app_paused(bool paused);
  bool app_paused() const { return app_paused_; }
  void request_quit(int exit_status = 0);
  bool quit_requested() const { return quit_requested_; }
  int exit_status() const { return exit_status_; }
  // A system that must prepare a freshly loaded scene before it is seen (programs to build for
  // its materials) holds the scene's start meanwhile. A held frame runs the systems' UI and
  // render passes only (a loading page showing `progress`, 0 to 1) and is no frame of the game:
  // no frame count, no time, no input edges, no start, physics step, routine or component hook.
  // Holding again only updates the progress. A scene whose first frame turns out to need more
  // (objects its starts made) is held again after that frame.
  void hold_scene_start(float progress);
  void release_scene_start() { start_held_ = false; }
  bool scene_start_held() const { return start_held_; }
  float scene_start_progress() const { return start_progress_; }

  // --- used by SceneObject, Component and the scene loader ---
  Component& attach(SceneObject& object, const ComponentType& type);
  void on_active_changed(SceneObject& object);
  void on_enabled_changed(Component& component);
  void on_runnable_changed(const Component& component);  // its hook list entries follow it
  void reparent(SceneObject& object, SceneObject* new_parent);
  bool staging() const { return staging_ > 0; }
  void begin_staging();
  // Commits (activates) or discards everything staged since begin_staging.
  void end_staging(bool commit);
  void destroy_scene_objects();  // every object but the kept ones, now
  void mark_scene_loaded();
  void notify_scene_unload();
  void notify_scene_loaded();
  void start_routine(Component& owner, Routine routine);
  void stop_routines(const Component& owner);
  void add_invoke(Component& owner, std::string_view operation, float delay, float interval);
  void cancel_call(const Component& owner, std::string_view operation);
  bool is_invoking(const Component& owner, std::string_view operation) const;
  // Runs fn, logging an exception at error level as the hook's scene error.
  template <class F>
  void guarded(Component& component, const char* hook, F&& fn);
  void log_hook_error(Component& component, const char* hook, const char* what);

 private:
  struct RunningRoutine {
    SlotId owner;
    Routine::Handle handle;
  };
  struct DelayedCall {
    SlotId owner;
    std::string operation;
    double due;
    float interval;  // < 0: once
    uint64_t order;
    // Where the operation stood in its type's list when the call was added: a repeating call then
    // finds it without a search by name (the name is checked, and searched for if it moved).
    std::size_t operation_index = 0;
  };
  SlotId allocate_object_slot(std::unique_ptr<SceneObject> object);
  void free_object_slot(SlotId id);
  SlotId allocate_component_slot(Component* component);
  void add_to_lists(Component& component);
  void remove_from_lists(Component& component);
  void compact_lists();
  void bury_destroyed();  // frees destroyed objects and components once no list names them
  void activate_tree(SceneObject& object);
  void run_creation(std::vector<Component*>& components);
  void deactivate_tree(SceneObject& object);
  void collect_newly_active(SceneObject& object, std::vector<Component*>& out);
  void refresh_hierarchy(SceneObject& object, bool parent_active, std::vector<Component*>& enabled,
                         std::vector<Component*>& disabled);
  void queue_start(Component& component);
  void run_pending_starts();
  void physics_step();
  void run_delayed_calls();
  void run_routines();
  template <class Hook>
  void run_hook_list(HookList& list, Hook hook, const char* name);
  void process_destroys();
  void destroy_now(SceneObject& object);
  void add_root(SceneObject& object);
  void remove_root(SceneObject& object);
  void destroy_component_now(Component& component);
  void destroy_routine(RunningRoutine& routine);
  SceneObject& copy_tree(const SceneObject& source, SceneObject* parent, std::vector<std::pair<SlotId, SlotId>>& map,
                        std::vector<std::pair<Component*, Component*>>& components);
  SceneObject& copy_from_model_staged(const SceneObject& model, SceneObject* parent);
  void finish_copy_from_model(SceneObject& root);
  void flush_deferred_adds();

  static Engine* current_;
  Engine* previous_ = nullptr;

  Clock clock_;
  InputState input_;
  SceneManager scenes_;
  std::unique_ptr<PreferenceStore> store_;
  AssetRegistry assets_;
  Random random_;
  std::vector<std::unique_ptr<EngineSystem>> systems_;
  std::vector<InputSource*> input_sources_;

  // Handles resolve through these (a SlotId's index is the slot itself).
  SlotMap<SlotId, std::unique_ptr<SceneObject>, 0> objects_;
  SlotMap<SlotId, Component*, 0> components_;
  // In creation order. A root that goes leaves a null behind (found through its root_index_, so
  // taking N roots away costs O(N), not O(N^2)); the nulls are squeezed out once they are half.
  std::vector<SceneObject*> roots_;
  size_t removed_roots_ = 0;
  HookList physics_list_{1024}, frame_list_{1024}, after_frame_list_{1024}, ui_list_{1024};
  bool lists_dirty_ = false;
  bool iterating_ = false;
  bool sweep_lists_ = false;  // runnable changes wait for one refresh_all of every list
  std::vector<Component*> deferred_adds_;
  std::vector<Component*> pending_starts_;
  std::vector<Component*> start_batch_;
  std::vector<RunningRoutine> routines_;
  std::vector<RunningRoutine> routines_added_;
  bool running_routines_ = false;
  std::vector<DelayedCall> delayed_calls_;
  uint64_t next_call_order_ = 0;
  std::vector<ObjectRef> destroy_queue_;
  std::vector<Ref<Component>> component_destroy_queue_;
  std::vector<SceneObject*> staged_roots_;
  // Destroyed objects and components, their handles already dead, freed at the end of the frame
  // (bury_destroyed) so that the lists that still name them can drop them all in one pass.
  std::vector<std::unique_ptr<SceneObject>> graveyard_;
  std::vector<std::unique_ptr<Component>> component_graveyard_;
  int staging_ = 0;
  uint64_t next_sequence_ = 1;
  bool app_paused_ = false;
  bool quit_requested_ = false;
  int exit_status_ = 0;
  bool start_held_ = false;
  float start_progress_ = 0.0f;
  void run_held_frame();
};

template <class F>
void Engine::guarded(Component& component, const char* hook, F&& fn) {
  try {
    fn();
  } catch (const std::exception& error) {
    log_hook_error(component, hook, error.what());
  } catch (...) {
    log_hook_error(component, hook, "unknown exception");
  }
}

template <class T>
T* Engine::find_object_of_type(bool include_inactive) const {
  Component* const* found = components_.find_first([&](const Component* c) {
    if (c->destroying_ || c->object_->is_model_ || c->object_->staged_) return false;
    if (!include_inactive && !c->is_active_and_enabled()) return false;
    return dynamic_cast<const T*>(c) != nullptr;
  });
  return found ? dynamic_cast<T*>(*found) : nullptr;
}

template <class T>
std::vector<T*> Engine::find_objects_of_type(bool include_inactive) const {
  std::vector<T*> out;
  components_.for_each([&](SlotId, Component* c) {
    if (c->destroying_ || c->object_->is_model_ || c->object_->staged_) return;
    if (!include_inactive && !c->is_active_and_enabled()) return;
    if (auto* typed = dynamic_cast<T*>(c)) out.push_back(typed);
  });
  return out;
}

// The current engine, for code that has no component at hand.
inline Engine& engine() { return *Engine::current(); }

}  // namespace rr
