// The engine's object tree: slots and handles, creating objects and attaching components, the
// hierarchy and its active flags, copies from a model, destroying, scene staging and finds. The
// frame lives in engine_frame.cpp, routines and delayed calls in engine_calls.cpp.
#include "platform/core/engine.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <unordered_map>

#include "platform/core/field_copy.h"
#include "platform/core/hook_order.h"
#include "platform/core/log.h"

namespace rr {
namespace {

// Unique for the whole process, so a handle never matches a later occupant of its slot, not even
// one in another engine instance.
std::atomic<uint32_t> g_next_generation{1};
// Relaxed order is enough: the atomic increment alone makes the numbers distinct, and no other
// data is published through them.
uint32_t next_generation() { return g_next_generation.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

Engine* Engine::current_ = nullptr;

Engine::Engine(std::unique_ptr<PreferenceStore> store)
    : scenes_(*this), store_(store ? std::move(store) : std::make_unique<PreferenceStore>()) {
  previous_ = current_;  // engines nest: the newest is current until it goes
  current_ = this;
  pending_starts_.reserve(256);
  start_batch_.reserve(256);
  destroy_queue_.reserve(256);
}

Engine::~Engine() {
  // Objects go first, while the systems their components talk to still exist.
  std::vector<SceneObject*> all = roots_;
  // Walks a copy, last root first, because destroy_now empties places in roots_ and may compact
  // it. A hook may already have destroyed a root that is still to come; its memory waits in the
  // graveyard, so its slot can be read and object_at answers null.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (*it && object_at((*it)->slot_)) destroy_now(**it);
  }
  bury_destroyed();
  for (RunningRoutine& routine : routines_) destroy_routine(routine);
  for (RunningRoutine& routine : routines_added_) destroy_routine(routine);
  systems_.clear();
  // Brings back the engine that was current at construction, so nested engines have to go in the
  // reverse order of their creation.
  current_ = previous_;
}

Engine* Engine::current() { return current_; }

// A null store is replaced by a plain PreferenceStore, as in the constructor, so store_ is not
// left empty.
void Engine::set_store(std::unique_ptr<PreferenceStore> store) {
  store_ = store ? std::move(store) : std::make_unique<PreferenceStore>();
}

void Engine::add_input_source(InputSource* source) { input_sources_.push_back(source); }
void Engine::remove_input_source(InputSource* source) {
  input_sources_.erase(std::remove(input_sources_.begin(), input_sources_.end(), source), input_sources_.end());
}
void Engine::remove_systems() { systems_.clear(); }

// ---------------------------------------------------------------------------------------------
// Slots and handles

SlotId Engine::allocate_object_slot(std::unique_ptr<SceneObject> object) { return objects_.insert(std::move(object), next_generation()); }

void Engine::free_object_slot(SlotId id) {
  // Its handles die now, its memory at the frame's end.
  if (auto object = objects_.take(id)) graveyard_.push_back(std::move(*object));
}

SlotId Engine::allocate_component_slot(Component* component) { return components_.insert(component, next_generation()); }

// destroy_now sets destroyed_ on the whole tree before its first on_destroy, while the slots are
// still occupied. The check here makes those objects read as gone from inside the hooks.
SceneObject* Engine::object_at(SlotId id) const {
  const std::unique_ptr<SceneObject>* object = objects_.get(id);
  if (!object || !*object || (*object)->destroyed_) return nullptr;
  return object->get();
}

// Has no such check: a component's slot is emptied only after on_destroy has run, so the hooks of
// a dying tree can still reach each other's components by id.
Component* Engine::component_at(SlotId id) const {
  Component* const* component = components_.get(id);
  return component ? *component : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Objects and components

SceneObject& Engine::create_object(std::string name, SceneObject* parent) {
  // The object has no components yet, so its flags are simply written and no hook needs to run.
  // Under a parent it takes over the staged, model and active state, which keeps an object added
  // to a model or to an unfinished scene dormant. Without one it is a new root, active unless a
  // scene is being staged.
  auto owned = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject* object = owned.get();
  object->slot_ = allocate_object_slot(std::move(owned));
  if (parent) {
    object->parent_ = parent;
    parent->children_.push_back(object);
    object->staged_ = parent->staged_;
    object->is_model_ = parent->is_model_;
    object->active_in_hierarchy_ = parent->active_in_hierarchy_;
  } else {
    add_root(*object);
    object->staged_ = staging();
    if (object->staged_) staged_roots_.push_back(object);
    object->active_in_hierarchy_ = !object->staged_;
  }
  return *object;
}

// On an active object on_create and on_enable run before this returns, so settings written to the
// result afterwards come too late for them. On an inactive or staged object they wait for the
// batch that activates it.
Component& Engine::attach(SceneObject& object, const ComponentType& type) {
  std::unique_ptr<Component> owned = type.create();
  Component* component = owned.get();
  component->object_ = &object;
  component->type_ = &type;
  component->sequence_ = next_sequence_++;
  component->slot_ = allocate_component_slot(component);
  component->object_active_ = object.active_in_hierarchy_;
  // started_ is still false, so the component enters the lists as not runnable until it has
  // started.
  component->update_runnable();
  object.components_.push_back(std::move(owned));
  add_to_lists(*component);
  if (object.active_in_hierarchy_) {
    std::vector<Component*> one{component};
    run_creation(one);
  }
  return *component;
}

void Engine::add_to_lists(Component& component) {
  if (iterating_) {  // inserting now would shift the list under the running pass
    deferred_adds_.push_back(&component);
    return;
  }
  compact_lists();
  // The mask comes from the type, not the instance. A type overriding on_frame and on_ui has 2 + 8
  // = 10 and enters only frame_list_ and ui_list_.
  unsigned hooks = component.type().hooks;
  if (hooks & kHookPhysicsStep) physics_list_.insert(component);
  if (hooks & kHookFrame) frame_list_.insert(component);
  if (hooks & kHookAfterFrame) after_frame_list_.insert(component);
  if (hooks & kHookUi) ui_list_.insert(component);
}

void Engine::on_runnable_changed(const Component& component) {
  // A tree going outside a pass keeps its entries until the compaction before the next pass drops
  // them all: a search per component made tearing down many objects half as slow again.
  if (!iterating_ && component.object_->tearing_down_) {
    lists_dirty_ = true;
    return;
  }
  if (!iterating_ && sweep_lists_) return;
  unsigned hooks = component.type().hooks;
  if (hooks & kHookPhysicsStep) physics_list_.refresh(component);
  if (hooks & kHookFrame) frame_list_.refresh(component);
  if (hooks & kHookAfterFrame) after_frame_list_.refresh(component);
  if (hooks & kHookUi) ui_list_.refresh(component);
}

void Engine::remove_from_lists(Component& component) {
  // The component keeps its place in the hook and start lists, not runnable, until compact_lists
  // drops all the destroyed ones in one pass (its memory waits in the graveyard until then):
  // erasing from every list per component made tearing down many objects quadratic. Only a pass
  // under way must skip its entry from now on; any later pass compacts the lists first.
  component.runnable_ = false;
  if (iterating_) on_runnable_changed(component);
  lists_dirty_ = true;
}

// Takes the waiting components out first: add_to_lists puts them back into deferred_adds_ while a
// pass is running, which would grow the vector under this loop. Components destroyed in the
// meantime are skipped; their memory is still there to be asked, because bury_destroyed prunes
// this queue before it frees anything.
void Engine::flush_deferred_adds() {
  std::vector<Component*> adds;
  adds.swap(deferred_adds_);
  for (Component* component : adds)
    if (component && !component->destroying_) add_to_lists(*component);
}

void Engine::compact_lists() {
  if (!lists_dirty_) return;
  for (HookList* list : {&physics_list_, &frame_list_, &after_frame_list_, &ui_list_}) list->compact();
  lists_dirty_ = false;
}

// Frees what was destroyed since the last call. Raw component pointers still stand in the hook
// lists and the start and add queues, so all of these are purged before the first destructor runs.
// Call it only between passes, since compacting moves list entries, and only when no hook of a
// destroyed object is still on the stack.
void Engine::bury_destroyed() {
  if (graveyard_.empty() && component_graveyard_.empty()) return;
  lists_dirty_ = true;
  compact_lists();
  auto gone = [](const Component* component) { return !component || component->destroying_; };
  for (std::vector<Component*>* list : {&pending_starts_, &start_batch_, &deferred_adds_})
    list->erase(std::remove_if(list->begin(), list->end(), gone), list->end());
  component_graveyard_.clear();
  // In the order they went: children before their parents.
  for (std::unique_ptr<SceneObject>& object : graveyard_) object.reset();
  graveyard_.clear();
}

// Runs on_create and on_enable for a batch in execution order. Each component gets both before the
// next one has its turn: with priorities -10 and 0 the order is create and enable for -10, then
// create and enable for 0. A disabled component still gets its on_create. Hooks may destroy or
// turn off components further along the batch, so each is checked again when its turn comes.
void Engine::run_creation(std::vector<Component*>& batch) {
  std::stable_sort(batch.begin(), batch.end(), runs_before);
  for (Component* component : batch) {
    if (component->destroying_ || !component->object_->active_in_hierarchy_) continue;
    if (!component->created_) {
      // Set before the hook, so that a nested batch started from inside on_create does not run it
      // a second time.
      component->created_ = true;
      guarded(*component, "on_create", [&] { component->on_create(); });
    }
    // Everything is asked again because on_create may have disabled, destroyed or deactivated the
    // component, or turned it off and on, in which case a nested batch has already run on_enable
    // and set enabled_hook_.
    if (component->enabled_ && !component->enabled_hook_ && !component->destroying_ &&
        component->object_->active_in_hierarchy_) {
      component->enabled_hook_ = true;
      guarded(*component, "on_enable", [&] { component->on_enable(); });
      queue_start(*component);
    }
  }
}

// Settles the active flags of a whole subtree and only collects the components whose state
// changed. The caller runs the hooks afterwards, so a hook never sees a half-updated tree.
void Engine::refresh_hierarchy(SceneObject& object, bool parent_active, std::vector<Component*>& enabled,
                               std::vector<Component*>& disabled) {
  // An object's own switch is not enough: with active_self_ true under an inactive parent the
  // result is still false. Staged objects and models stay inactive whatever their switches say,
  // which is what keeps their hooks from running.
  bool active = parent_active && object.active_self_ && !object.staged_ && !object.is_model_ &&
                !object.destroyed_;
  if (active != object.active_in_hierarchy_) {
    object.active_in_hierarchy_ = active;
    for (const auto& component : object.components_) {
      component->object_active_ = active;
      component->update_runnable();
      if (active) {
        // Disabled components are collected too, since run_creation owes them an on_create the
        // first time their object is active.
        enabled.push_back(component.get());
      } else {
        // Only a component whose on_enable ran is owed an on_disable. Its routines end either way
        // and do not come back when the object turns on again.
        if (component->enabled_hook_) disabled.push_back(component.get());
        stop_routines(*component);
      }
    }
  }
  for (SceneObject* child : object.children_) refresh_hierarchy(*child, active, enabled, disabled);
}

// Call this after changing anything the active state depends on: the object's own switch, its
// parent, or its staged or model flag. The on_disable calls go in tree order, parents first, while
// run_creation sorts by execution order.
void Engine::on_active_changed(SceneObject& object) {
  std::vector<Component*> enabled, disabled;
  bool parent_active = object.parent_ ? object.parent_->active_in_hierarchy_ : true;
  refresh_hierarchy(object, parent_active, enabled, disabled);
  for (Component* component : disabled) {
    // An earlier on_disable in this loop may have turned this component off already. Clearing the
    // flag before the call keeps the hooks paired in the same way.
    if (!component->enabled_hook_) continue;
    component->enabled_hook_ = false;
    guarded(*component, "on_disable", [&] { component->on_disable(); });
  }
  if (!enabled.empty()) run_creation(enabled);
}

void Engine::on_enabled_changed(Component& component) {
  // On an inactive object only the flag changes; on_active_changed reads it when the object turns
  // on.
  if (!component.object_->active_in_hierarchy_ || component.destroying_) return;
  if (component.enabled_) {
    std::vector<Component*> one{&component};
    run_creation(one);
  } else if (component.enabled_hook_) {
    component.enabled_hook_ = false;
    guarded(component, "on_disable", [&] { component.on_disable(); });
  }
}

// Moves an object under another parent, or makes it a root when new_parent is null. Naming the
// present parent again moves the object behind its siblings; for a root it changes nothing. The
// active state is worked out last, so on_enable and on_disable hooks see the new place in the
// tree.
void Engine::reparent(SceneObject& object, SceneObject* new_parent) {
  SceneObject* old_parent = object.parent_;
  if (old_parent == new_parent) {
    if (old_parent) {  // move to the end of the children
      auto& siblings = old_parent->children_;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), &object), siblings.end());
      siblings.push_back(&object);
    }
    return;
  }
  if (old_parent) {
    auto& siblings = old_parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &object), siblings.end());
  } else {
    remove_root(object);
    staged_roots_.erase(std::remove(staged_roots_.begin(), staged_roots_.end(), &object), staged_roots_.end());
  }
  object.parent_ = new_parent;
  if (new_parent) {
    new_parent->children_.push_back(&object);
    // Only a root's flag counts when a scene goes, so a child gives its own up. From here on it
    // stays or goes with its new root.
    object.persistent_ = false;
  } else {
    add_root(object);
    if (object.staged_) staged_roots_.push_back(&object);
  }
  on_active_changed(object);
}

// Marks the root rather than the object, so the whole tree around it survives, siblings included.
void Engine::keep_across_scene_loads(SceneObject& object) { object.root().persistent_ = true; }

// Turns a tree into a pattern for copies. The flag goes on every object before the refresh, which
// then switches off what was active and runs its on_disable. Objects created under it later
// inherit the flag, and find() passes model roots over.
void Engine::set_model(SceneObject& object) {
  std::function<void(SceneObject&)> mark = [&](SceneObject& o) {
    o.is_model_ = true;
    for (SceneObject* child : o.children_) mark(*child);
  };
  mark(object);
  on_active_changed(object);
}

// ---------------------------------------------------------------------------------------------
// Copies

SceneObject& Engine::copy_tree(const SceneObject& source, SceneObject* parent,
                              std::vector<std::pair<SlotId, SlotId>>& map,
                              std::vector<std::pair<Component*, Component*>>& components) {
  SceneObject& copy = create_object(source.name, parent);
  // Overrides what create_object took over from the parent. Being inactive makes attach leave out
  // on_create, and clearing the model flag lets the copy of a model come alive.
  copy.staged_ = true;  // no hooks until every field is in place
  copy.active_in_hierarchy_ = false;
  copy.is_model_ = false;
  copy.tag = source.tag;
  copy.layer = source.layer;
  copy.active_self_ = source.active_self_;
  copy.transform_.set_local_position(source.transform_.local_position());
  copy.transform_.set_local_rotation(source.transform_.local_rotation());
  copy.transform_.set_local_scale(source.transform_.local_scale());
  // Objects and components both go into the map, since a field may refer to either kind.
  map.emplace_back(source.slot_, copy.slot_);
  for (const auto& component : source.components_) {
    if (component->destroying_) continue;
    Component& twin = attach(copy, component->type());
    // Written directly, as on_create and on_enable have to wait until the copy is finished.
    twin.enabled_ = component->enabled_;
    twin.update_runnable();
    map.emplace_back(component->slot_, twin.slot_);
    components.emplace_back(component.get(), &twin);
  }
  for (const SceneObject* child : source.children_) copy_tree(*child, &copy, map, components);
  return copy;
}

// Builds the whole tree first and copies the fields second: a field may refer to an object further
// down, whose twin does not exist until the tree is complete. The result is still staged and has
// to go through finish_copy_from_model.
SceneObject& Engine::copy_from_model_staged(const SceneObject& model, SceneObject* parent) {
  std::vector<std::pair<SlotId, SlotId>> map;
  std::vector<std::pair<Component*, Component*>> components;
  SceneObject& root = copy_tree(model, parent, map, components);
  std::unordered_map<uint64_t, SlotId> lookup;
  // Packs the index into the high 32 bits and the generation into the low ones: index 3 with
  // generation 7 gives 3 * 4294967296 + 7 = 12884901895.
  auto key = [](SlotId id) { return (static_cast<uint64_t>(id.index) << 32) | id.generation; };
  for (auto& [from, to] : map) lookup[key(from)] = to;
  SlotRemap remap = [&](SlotId id) {
    auto it = lookup.find(key(id));
    // A reference inside the model turns to the matching twin. One that leads outside it stays as
    // it is, so copies share that target.
    return it == lookup.end() ? id : it->second;
  };
  for (auto& [from, to] : components) copy_fields(*from, *to, remap);
  return root;
}

void Engine::finish_copy_from_model(SceneObject& root) {
  // The copy joins an ongoing scene build, or activates now.
  bool join_staging = staging() || (root.parent_ && root.parent_->staged_);
  // Writes the same value through the whole tree, which copy_tree left staged: true leaves
  // activation to end_staging, false lets the refresh below activate it.
  std::function<void(SceneObject&)> unstage = [&](SceneObject& o) {
    o.staged_ = join_staging;
    for (SceneObject* child : o.children_) unstage(*child);
  };
  unstage(root);
  bool listed = std::find(staged_roots_.begin(), staged_roots_.end(), &root) != staged_roots_.end();
  if (join_staging) {
    // A copy with a parent needs no entry, because end_staging reaches it through the root above
    // it.
    if (!root.parent_ && !listed) staged_roots_.push_back(&root);
  } else {
    if (listed) staged_roots_.erase(std::remove(staged_roots_.begin(), staged_roots_.end(), &root), staged_roots_.end());
    on_active_changed(root);
  }
}

SceneObject& Engine::copy_from_model(const SceneObject& model, SceneObject* parent) {
  SceneObject& root = copy_from_model_staged(model, parent);
  finish_copy_from_model(root);
  return root;
}

SceneObject& Engine::copy_from_model(const SceneObject& model, const Vec3& position, const Quat& rotation,
                                SceneObject* parent) {
  SceneObject& root = copy_from_model_staged(model, parent);
  root.transform().set_position_and_rotation(position, rotation);  // before on_create sees it
  finish_copy_from_model(root);
  return root;
}

// ---------------------------------------------------------------------------------------------
// Destroying

void Engine::destroy(SceneObject& object) {
  // Asking twice queues once. The queue keeps a handle, not a pointer, so an object that
  // destroy_immediate takes first is simply passed over by process_destroys.
  if (object.destroy_queued_ || object.destroyed_) return;
  object.destroy_queued_ = true;
  destroy_queue_.push_back(object.ref());
}

void Engine::destroy(Component& component) {
  if (component.destroying_ || component.destroy_queued_) return;
  component.destroy_queued_ = true;
  component_destroy_queue_.push_back(Ref<Component>(&component));
}

// Hooks run and handles die before this returns, but the memory stays until bury_destroyed, so a
// hook that destroys its own object can still return through it.
void Engine::destroy_immediate(SceneObject& object) {
  if (!object.destroyed_) destroy_now(object);
}

void Engine::destroy_routine(RunningRoutine& routine) {
  if (routine.handle) {
    routine.handle.destroy();
    // Emptied so that a second call on the same entry does nothing; destroying a coroutine frame
    // twice is undefined.
    routine.handle = {};
  }
}

void Engine::destroy_now(SceneObject& object) {
  // Turn the tree off (on_disable), then every created component gets on_destroy, then the
  // handles die and the memory goes.
  std::vector<SceneObject*> tree;
  std::function<void(SceneObject&)> collect = [&](SceneObject& o) {
    tree.push_back(&o);
    for (SceneObject* child : o.children_) collect(*child);
  };
  collect(object);
  // Set ahead of the deactivation below, so that on_runnable_changed, outside a pass, only marks
  // the lists dirty instead of searching them for each component.
  for (SceneObject* o : tree) o->tearing_down_ = true;
  object.active_self_ = false;
  on_active_changed(object);
  // A loop of its own: the whole tree has to read as gone before the first on_destroy, whichever
  // object's hook looks first.
  for (SceneObject* o : tree) o->destroyed_ = true;
  for (SceneObject* o : tree) {
    for (const auto& component : o->components_) {
      if (component->created_ && !component->destroying_) {
        // Set before the hook, so that a destroy() of this component from inside its own
        // on_destroy is ignored. Components that were never created get no on_destroy.
        component->destroying_ = true;
        guarded(*component, "on_destroy", [&] { component->on_destroy(); });
      }
      component->destroying_ = true;
    }
  }
  // Starts only after the last on_destroy, which keeps component ids valid through all of those
  // hooks.
  for (SceneObject* o : tree) {
    for (const auto& component : o->components_) {
      stop_routines(*component);
      remove_from_lists(*component);
      components_.remove(component->slot_);
    }
  }
  if (object.parent_) {
    auto& siblings = object.parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &object), siblings.end());
  } else {
    remove_root(object);
    // Only a root of an unfinished load stands in this list (it is empty while the game runs).
    if (!staged_roots_.empty())
      staged_roots_.erase(std::remove(staged_roots_.begin(), staged_roots_.end(), &object), staged_roots_.end());
  }
  // Children before parents: a parent's destructor must not see freed children.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) free_object_slot((*it)->slot_);
}

// The stored index lets remove_root find the entry without a search, so it has to be kept right
// whenever entries move.
void Engine::add_root(SceneObject& object) {
  object.root_index_ = roots_.size();
  roots_.push_back(&object);
}

// Leaves a hole instead of shifting the rest, so removing many roots stays cheap and the order is
// kept. The list closes up once there are at least 64 holes and they make up half of it: with 100
// entries that happens at the 64th removal and leaves 36, with 200 at the 100th. Loops over roots_
// therefore have to skip null entries, and those that run hooks have to work on a copy.
void Engine::remove_root(SceneObject& object) {
  assert(object.root_index_ < roots_.size() && roots_[object.root_index_] == &object);
  roots_[object.root_index_] = nullptr;
  if (++removed_roots_ < 64 || removed_roots_ * 2 < roots_.size()) return;
  size_t kept = 0;
  for (SceneObject* root : roots_) {
    if (!root) continue;
    root->root_index_ = kept;
    roots_[kept++] = root;
  }
  roots_.resize(kept);
  removed_roots_ = 0;
}

// Takes one component off a living object, with on_disable before on_destroy as for a whole tree.
// The id dies at the end, after both hooks.
void Engine::destroy_component_now(Component& component) {
  if (component.destroying_) return;
  if (component.enabled_hook_) {
    component.enabled_hook_ = false;
    guarded(component, "on_disable", [&] { component.on_disable(); });
  }
  component.destroying_ = true;
  if (component.created_) guarded(component, "on_destroy", [&] { component.on_destroy(); });
  stop_routines(component);
  remove_from_lists(component);
  components_.remove(component.slot_);
  auto& owned = component.object_->components_;
  auto it = std::find_if(owned.begin(), owned.end(), [&](const auto& c) { return c.get() == &component; });
  if (it != owned.end()) {
    // The hook lists may still point at the component, so its memory moves to the graveyard
    // instead of being freed here. In destroy_now the object keeps its components and takes them
    // along.
    component_graveyard_.push_back(std::move(*it));
    owned.erase(it);
  }
}

// Repeats until both queues are empty, because the hooks run here may queue more. Each round works
// on a swapped-out queue, so new requests do not disturb the loop. Objects go first: a queued
// component that belonged to one of them has lost its id by then and is skipped.
void Engine::process_destroys() {
  while (!destroy_queue_.empty() || !component_destroy_queue_.empty()) {
    std::vector<ObjectRef> objects;
    objects.swap(destroy_queue_);
    for (ObjectRef& ref : objects)
      if (SceneObject* object = ref.get()) destroy_now(*object);
    std::vector<Ref<Component>> components;
    components.swap(component_destroy_queue_);
    for (Ref<Component>& ref : components)
      if (Component* component = ref.get()) destroy_component_now(*component);
  }
}

// Clears the old scene but spares persistent roots and staged ones, which belong to the scene
// being built. The doomed roots are gathered first because destroy_now changes roots_, and checked
// again because one root's hooks may destroy another.
void Engine::destroy_scene_objects() {
  std::vector<SceneObject*> doomed;
  for (SceneObject* root : roots_)
    if (root && !root->persistent_ && !root->staged_) doomed.push_back(root);
  for (SceneObject* root : doomed)
    if (!root->destroyed_) destroy_now(*root);
  destroy_queue_.clear();
}

// ---------------------------------------------------------------------------------------------
// Scene staging

void Engine::begin_staging() { ++staging_; }

// Calls nest, and only the one that brings the count back to zero acts: after two begins the first
// end just lowers it to 1, and the second commits or discards everything staged. Its own commit
// value decides for all.
void Engine::end_staging(bool commit) {
  assert(staging_ > 0);
  if (--staging_ > 0) return;
  std::vector<SceneObject*> staged;
  staged.swap(staged_roots_);
  if (!commit) {
    // Discards the unfinished scene. Components that never reached on_create are removed without
    // an on_destroy.
    for (SceneObject* root : staged)
      if (object_at(root->slot_)) destroy_now(*root);
    return;
  }
  std::function<void(SceneObject&)> unstage = [&](SceneObject& o) {
    o.staged_ = false;
    for (SceneObject* child : o.children_) unstage(*child);
  };
  for (SceneObject* root : staged) unstage(*root);
  // One creation batch for the whole scene: every on_create before any on_start, in execution order.
  std::vector<Component*> enabled, disabled;
  // All flags are settled before the first hook, so an on_create may already find any active
  // object of the new scene.
  for (SceneObject* root : staged)
    if (object_at(root->slot_)) refresh_hierarchy(*root, true, enabled, disabled);
  run_creation(enabled);
}

// From here time_since_scene_load() counts up from zero, in scaled seconds.
void Engine::mark_scene_loaded() { clock_.scene_load_time_ = clock_.time(); }

void Engine::notify_scene_unload() {
  for (auto& system : systems_) system->on_scene_unload(*this);
}

void Engine::notify_scene_loaded() {
  for (auto& system : systems_) system->on_scene_loaded(*this);
}

// ---------------------------------------------------------------------------------------------
// Finds

namespace {
// Depth first, with an object tested before its children. Unless inactive objects are wanted, an
// inactive one hides everything below it.
SceneObject* find_in(SceneObject& object, std::string_view name, bool include_inactive) {
  if (!include_inactive && !object.active_in_hierarchy()) return nullptr;
  if (object.name == name) return &object;
  for (SceneObject* child : object.children())
    if (SceneObject* found = find_in(*child, name, include_inactive)) return found;
  return nullptr;
}
void tagged_in(SceneObject& object, std::string_view tag, std::vector<SceneObject*>& out, bool first_only) {
  // Staged objects and models are inactive, so this test keeps them out as well. With first_only
  // the search ends at the first match.
  if (!object.active_in_hierarchy() || (first_only && !out.empty())) return;
  if (object.tag == tag) out.push_back(&object);
  for (SceneObject* child : object.children()) tagged_in(*child, tag, out, first_only);
}
}  // namespace

// Accepts a plain name or a path. For "Bus/Wheel" the part before the first slash has to be the
// name of a root and the rest goes to its find_child; a plain name is looked for at any depth.
SceneObject* Engine::find(std::string_view name_or_path, bool include_inactive) const {
  auto usable = [&](const SceneObject* root) {
    return root && !root->is_model_ && !root->staged_ && !root->destroyed_;
  };
  if (auto slash = name_or_path.find('/'); slash != std::string_view::npos) {
    std::string_view first = name_or_path.substr(0, slash);
    for (SceneObject* root : roots_) {
      if (!usable(root) || root->name != first) continue;
      SceneObject* found = root->find_child(name_or_path.substr(slash + 1));
      // Goes on to the next root of the same name when the match is missing or inactive.
      if (found && (include_inactive || found->active_in_hierarchy())) return found;
    }
    return nullptr;
  }
  // Each tree is searched to the bottom before the next, so a deep match under an earlier root
  // wins over a later root of that name.
  for (SceneObject* root : roots_) {
    if (!usable(root)) continue;
    if (SceneObject* found = find_in(*root, name_or_path, include_inactive)) return found;
  }
  return nullptr;
}

SceneObject* Engine::find_with_tag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  for (SceneObject* root : roots_) {
    if (!root) continue;
    tagged_in(*root, tag, out, true);
    if (!out.empty()) return out.front();
  }
  return nullptr;
}

std::vector<SceneObject*> Engine::find_all_with_tag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  for (SceneObject* root : roots_)
    if (root) tagged_in(*root, tag, out, false);
  return out;
}

// A fresh list without the holes in roots_. Inactive roots and models are included, unlike in the
// tag searches.
std::vector<SceneObject*> Engine::roots() const {
  std::vector<SceneObject*> out;
  for (SceneObject* root : roots_)
    if (root && !root->staged_ && !root->destroyed_) out.push_back(root);
  return out;
}

}  // namespace rr
