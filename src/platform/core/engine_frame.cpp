// The engine's frame: input, starts, fixed physics steps, delayed calls and routines, the frame
// and after-frame hooks, the UI pass and rendering, then destroys and scene loads, in that order.
// Each hook list runs its components in hook order; a component that throws is logged and the
// list goes on with the next one.
#include <algorithm>
#include <exception>

#include "platform/core/engine.h"
#include "platform/core/hook_order.h"
#include "platform/core/log.h"

namespace rr {

void Engine::queue_start(Component& component) {
  if (component.started_ || component.start_queued_) return;
  component.start_queued_ = true;
  pending_starts_.push_back(&component);
}

void Engine::run_pending_starts() {
  if (pending_starts_.empty()) return;
  // A scene's worth of starts makes its components runnable in one sweep of the lists, where a
  // search per component costs more; a few starts search.
  const size_t longest = std::max({physics_list_.size(), frame_list_.size(), after_frame_list_.size(), ui_list_.size()});
  sweep_lists_ = !iterating_ && pending_starts_.size() * 32 >= longest;
  while (!pending_starts_.empty()) {
    start_batch_.clear();
    start_batch_.swap(pending_starts_);
    start_batch_.erase(std::remove(start_batch_.begin(), start_batch_.end(), nullptr), start_batch_.end());
    std::stable_sort(start_batch_.begin(), start_batch_.end(), runs_before);
    for (size_t i = 0; i < start_batch_.size(); ++i) {
      Component* component = start_batch_[i];
      if (!component) continue;
      component->start_queued_ = false;
      if (component->started_ || component->destroying_ || !component->is_active_and_enabled()) continue;
      component->started_ = true;
      component->update_runnable();
      guarded(*component, "on_start", [&] { component->on_start(); });
    }
    start_batch_.clear();
  }
  if (!sweep_lists_) return;
  sweep_lists_ = false;
  for (HookList* list : {&physics_list_, &frame_list_, &after_frame_list_, &ui_list_}) list->refresh_all();
}

template <class Hook>
void Engine::run_hook_list(HookList& list, Hook hook, const char* name) {
  compact_lists();  // drops what was destroyed since the last pass, whose entries still call it
  iterating_ = true;
  // The list neither grows nor moves during the pass: components that join wait in the deferred
  // adds for the next pass, and leaving ones only have their entry turned idle. So the pass holds
  // its bounds in registers instead of reading the vector again after every call it cannot see
  // into, and calls every entry as it stands, with no test of its own.
  Component* const* const begin = list.calls();
  Component* const* at = begin;
  Component* const* const end = at + list.size();
  // The try block wraps the whole loop, not each call: the loop stays tight, and a throw resumes
  // it at the next component.
  while (at != end) {
    try {
      for (; at != end; ++at) hook(**at);
    } catch (const std::exception& error) {
      log_hook_error(list.member(static_cast<size_t>(at - begin)), name, error.what());
      ++at;
    } catch (...) {
      log_hook_error(list.member(static_cast<size_t>(at - begin)), name, "unknown exception");
      ++at;
    }
  }
  iterating_ = false;
  compact_lists();
  flush_deferred_adds();
}

void Engine::physics_step() {
  clock_.in_physics_step_ = true;
  clock_.fixed_time_ += Clock::kFixedDelta;
  run_pending_starts();
  run_hook_list(physics_list_, [](Component& c) { c.on_physics_step(); }, "on_physics_step");
  for (auto& system : systems_) system->on_physics_step(*this, Clock::kFixedDelta);
  clock_.in_physics_step_ = false;
}

void Engine::hold_scene_start(float progress) {
  start_held_ = true;
  start_progress_ = std::clamp(progress, 0.0f, 1.0f);
}

// Only the drawing systems' passes: frame-begin work (devices, ad notifications) could reach
// the game's components, which wait for the start. The holder keeps the window's events flowing.
void Engine::run_held_frame() {
  for (auto& system : systems_) system->on_ui_begin(*this);
  for (auto& system : systems_) system->on_ui_end(*this);
  for (auto& system : systems_) system->on_render(*this);
}

void Engine::run_frame(float unscaled_delta_time) {
  if (start_held_) {
    run_held_frame();
    return;
  }
  float real_delta = std::max(0.0f, unscaled_delta_time);
  clock_.frame_count_++;
  clock_.unscaled_delta_time_ = real_delta;
  clock_.unscaled_time_ += real_delta;

  // 1. input
  for (auto& system : systems_) system->on_frame_begin(*this);
  for (InputSource* source : input_sources_) source->feed(input_, clock_.frame_count_, clock_.unscaled_time_);
  input_.begin_frame(real_delta);
  for (auto& system : systems_) system->on_input(*this);

  // The frame's scaled time follows the time scale as input left it: a pause button pressed this
  // frame (its operation runs in on_input) stops this frame's physics steps, so nothing a step
  // does can undo the pause.
  float scale = std::max(0.0f, clock_.time_scale_);
  clock_.delta_time_ = std::min(real_delta, Clock::kMaximumDelta) * scale;
  clock_.time_ += clock_.delta_time_;

  // 2. starts, 3. physics
  run_pending_starts();
  clock_.physics_accumulator_ += clock_.delta_time_;
  while (clock_.physics_accumulator_ + 1e-9 >= Clock::kFixedDelta) {
    clock_.physics_accumulator_ -= Clock::kFixedDelta;
    physics_step();
  }
  if (clock_.physics_accumulator_ < 0.0) clock_.physics_accumulator_ = 0.0;
  clock_.fixed_time_ = clock_.time_ - clock_.physics_accumulator_;

  // 4. delayed calls and routines
  run_delayed_calls();
  run_routines();

  // 5, 6. frame and after-frame hooks
  run_pending_starts();
  run_hook_list(frame_list_, [](Component& c) { c.on_frame(); }, "on_frame");
  run_hook_list(after_frame_list_, [](Component& c) { c.on_after_frame(); }, "on_after_frame");

  // 7. UI pass and rendering
  for (auto& system : systems_) system->on_ui_begin(*this);
  run_hook_list(ui_list_, [](Component& c) { c.on_ui(); }, "on_ui");
  for (auto& system : systems_) system->on_ui_end(*this);
  for (auto& system : systems_) system->on_render(*this);

  // 8. destroys and scene loads
  process_destroys();
  scenes_.process_pending();
  compact_lists();
  bury_destroyed();
  for (auto& system : systems_) system->on_frame_end(*this);
}

void Engine::set_app_paused(bool paused) {
  if (paused == app_paused_) return;
  app_paused_ = paused;
  if (paused) input_.release_all();
  for (auto& system : systems_) system->on_app_pause(*this, paused);
  components_.for_each([&](SlotId, Component* component) {
    if (!component->is_active_and_enabled() || component->destroying_) return;
    guarded(*component, "on_app_pause", [&] { component->on_app_pause(paused); });
  });
}

void Engine::request_quit(int exit_status) {
  quit_requested_ = true;
  exit_status_ = exit_status;
}

void Engine::log_hook_error(Component& component, const char* hook, const char* what) {
  log::error("scene error in {} ({}.{}): {}; the call was ended", component.object_->path(), component.type_name(),
             hook, what);
}

}  // namespace rr
