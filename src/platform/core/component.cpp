/*
 * Forwards what a component asks for to the engine of its object, handing over the component
 * itself so that the engine knows whom a routine or delayed call belongs to. Turning a component
 * on or off works runnable_ out first and then lets the engine run the matching hook. object_ has
 * to be set before any of these calls; Engine::attach does so right after creating the component.
 */
#include "platform/core/component.h"

#include "platform/core/engine.h"

namespace rr {

Transform& Component::transform() const { return object_->transform(); }
Engine& Component::engine() const { return object_->engine(); }

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  update_runnable();
  object_->engine().on_enabled_changed(*this);
}

void Component::update_runnable() {
  bool runnable = enabled_ && object_active_ && started_ && !destroying_;
  if (runnable == runnable_) return;
  runnable_ = runnable;
  object_->engine().on_runnable_changed(*this);
}

bool Component::destroy_pending() const { return destroying_ || destroy_queued_ || object_->destroy_pending(); }

void Component::start_routine(Routine routine) { object_->engine().start_routine(*this, std::move(routine)); }
void Component::stop_all_routines() { object_->engine().stop_routines(*this); }

// The negative interval marks a call that does not repeat.
void Component::call_after(std::string_view operation, float delay) {
  object_->engine().add_invoke(*this, operation, delay, -1.0f);
}
void Component::call_repeating(std::string_view operation, float delay, float interval) {
  object_->engine().add_invoke(*this, operation, delay, interval);
}
void Component::cancel_call(std::string_view operation) { object_->engine().cancel_call(*this, operation); }
void Component::cancel_calls() { object_->engine().cancel_call(*this, {}); }
bool Component::is_invoking(std::string_view operation) const {
  return object_->engine().is_invoking(*this, operation);
}

}  // namespace rr
