/*
 * Registers scenes and switches between them, with at most one request waiting at a time. The load
 * calls only look up an entry and store a request, which process_pending carries out later;
 * load_now skips that step. Both ways end in perform, which builds the new scene in staging while
 * the old one still exists and replaces it only if the build succeeds. A failed lookup or build is
 * logged and leaves the current scene in place.
 */
#include "platform/core/scene_manager.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace rr {

int SceneManager::add_to_build_list(std::string name, std::shared_ptr<SceneSource> source) {
  // The index equals the entry's position, which lets find index the list directly.
  int index = static_cast<int>(build_list_.size());
  build_list_.push_back({std::move(name), index, std::move(source)});
  return index;
}

void SceneManager::add_named(std::string name, std::shared_ptr<SceneSource> source) {
  // The index -1 is out of range for find, so these scenes can be loaded by name only.
  named_.push_back({std::move(name), -1, std::move(source)});
}

const SceneManager::Entry* SceneManager::find(int build_index) const {
  if (build_index < 0 || build_index >= static_cast<int>(build_list_.size())) return nullptr;
  return &build_list_[static_cast<size_t>(build_index)];
}

const SceneManager::Entry* SceneManager::find(std::string_view name) const {
  // The build list is searched first, so it wins when a name is in both lists; within a list the
  // earliest entry wins.
  for (const Entry& entry : build_list_)
    if (entry.name == name) return &entry;
  for (const Entry& entry : named_)
    if (entry.name == name) return &entry;
  return nullptr;
}

int SceneManager::build_index_of(std::string_view name) const {
  for (const Entry& entry : build_list_)
    if (entry.name == name) return entry.build_index;
  return -1;
}

bool SceneManager::has_scene(std::string_view name) const { return find(name) != nullptr; }

void SceneManager::request(const Entry* entry, int frames_to_wait, std::shared_ptr<AsyncSceneLoad> operation) {
  // The replaced operation is marked done without success, so code waiting on it does not wait
  // forever.
  if (pending_ && pending_->operation) pending_->operation->done_ = true;  // superseded
  // The request keeps a pointer to the entry, so the scene lists must not move their entries while
  // it waits.
  pending_ = std::make_unique<Pending>(Pending{entry, frames_to_wait, std::move(operation)});
}

void SceneManager::load(int build_index) {
  const Entry* entry = find(build_index);
  if (!entry) {
    log::error("scene manager: no scene with build index {} in the build list; current scene kept", build_index);
    return;
  }
  request(entry, 0, nullptr);
}

void SceneManager::load(std::string_view name) {
  const Entry* entry = find(name);
  if (!entry) {
    log::error("scene manager: no scene named \"{}\"; current scene kept", name);
    return;
  }
  request(entry, 0, nullptr);
}

std::shared_ptr<AsyncSceneLoad> SceneManager::load_async(int build_index) {
  auto operation = std::make_shared<AsyncSceneLoad>();
  const Entry* entry = find(build_index);
  if (!entry) {
    log::error("scene manager: no scene with build index {} in the build list; current scene kept", build_index);
    // An unknown scene gives an operation that is already done but not succeeded, and a request
    // already waiting is left untouched.
    operation->done_ = true;
    return operation;
  }
  // With one frame to wait, the first process_pending call counts down to 0 and the second one
  // loads.
  request(entry, 1, operation);
  return operation;
}

std::shared_ptr<AsyncSceneLoad> SceneManager::load_async(std::string_view name) {
  auto operation = std::make_shared<AsyncSceneLoad>();
  const Entry* entry = find(name);
  if (!entry) {
    log::error("scene manager: no scene named \"{}\"; current scene kept", name);
    operation->done_ = true;
    return operation;
  }
  request(entry, 1, operation);
  return operation;
}

bool SceneManager::load_now(int build_index) {
  const Entry* entry = find(build_index);
  if (!entry) {
    log::error("scene manager: no scene with build index {} in the build list; current scene kept", build_index);
    return false;
  }
  // Loads before returning and does not touch pending_, so a request already waiting is still
  // carried out later.
  return perform(*entry);
}

bool SceneManager::load_now(std::string_view name) {
  const Entry* entry = find(name);
  if (!entry) {
    log::error("scene manager: no scene named \"{}\"; current scene kept", name);
    return false;
  }
  return perform(*entry);
}

void SceneManager::process_pending() {
  if (!pending_) return;
  if (pending_->frames_to_wait > 0) {  // an asynchronous load completes on a later frame
    --pending_->frames_to_wait;
    return;
  }
  // Taken out of pending_ before the load, so a request made by the scene being built or by a
  // listener gets the empty place and waits for a later call.
  std::unique_ptr<Pending> pending = std::move(pending_);
  bool ok = perform(*pending->entry);
  if (pending->operation) {
    // The result is set before done_, and both only after the scene-loaded listeners have run.
    pending->operation->succeeded_ = ok;
    pending->operation->done_ = true;
  }
}

bool SceneManager::perform(const Entry& entry) {
  std::string error;
  bool built = false;
  engine_.begin_staging();
  // A std::exception from the source is treated like a false return, with its text as the logged
  // error.
  try {
    built = entry.source->build(engine_, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!built) {
    // Nothing of the old scene has been changed up to here, so ending the staging without a commit
    // is enough to keep it.
    engine_.end_staging(false);
    log::error("scene \"{}\": {}; scene not loaded, current scene kept", entry.name, error);
    return false;
  }
  // The unload notice goes out while the old scene's objects still exist. The new settings are
  // applied only now, so a failed build cannot change them.
  engine_.notify_scene_unload();
  engine_.destroy_scene_objects();
  entry.source->apply_settings(engine_);
  // Set before the staging is committed and the load is announced, so code run by those steps
  // already sees the new scene as active.
  active_ = {entry.name, entry.build_index};
  engine_.mark_scene_loaded();
  engine_.end_staging(true);
  engine_.notify_scene_loaded();
  auto listeners = listeners_;  // a listener may unsubscribe itself
  for (auto& [id, callback] : listeners) {
    // Each listener has its own try, so one that throws neither stops the others nor turns the
    // load into a failure.
    try {
      callback(active_);
    } catch (const std::exception& e) {
      log::error("scene-loaded listener failed: {}", e.what());
    }
  }
  return true;
}

int SceneManager::on_loaded(std::function<void(const SceneInfo&)> callback) {
  // Ids only count up and are not reused, so an old id cannot remove a newer listener.
  int id = next_listener_id_++;
  listeners_.emplace_back(id, std::move(callback));
  return id;
}

void SceneManager::unsubscribe(int id) {
  // An unknown or already removed id matches nothing and is ignored.
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace rr
