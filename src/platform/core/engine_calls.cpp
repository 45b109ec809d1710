// The engine's routines and delayed calls: routines resume once their wait is over, delayed and
// repeating calls run a component's named operation when they fall due. Both run once a frame,
// after the physics steps and before the frame hooks (see run_frame in engine_frame.cpp).
#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace rr {
namespace {

// Frame and step times are floats summed into a double clock: a wait of exactly 1 s after 50 steps
// of 0.02 would otherwise land a hair short and slip a whole frame.
constexpr double kTimeEpsilon = 1e-5;
// Runs of one repeating call in one frame, for periods shorter than the frame.
constexpr int kMaxRunsPerFrame = 10;

}  // namespace

void Engine::start_routine(Component& owner, Routine routine) {
  Routine::Handle handle = routine.release();
  if (!handle) return;
  if (!owner.object_->active_in_hierarchy_ || owner.destroying_) {
    handle.destroy();
    log::warning("{} on {}: a routine was started on an inactive object and did not run", owner.type_name(),
                 owner.object_->path());
    return;
  }
  handle.resume();
  if (handle.promise().error) {
    try {
      std::rethrow_exception(handle.promise().error);
    } catch (const std::exception& error) {
      log_hook_error(owner, "routine", error.what());
    } catch (...) {
      log_hook_error(owner, "routine", "unknown exception");
    }
    handle.destroy();
    return;
  }
  if (handle.done()) {
    handle.destroy();
    return;
  }
  (running_routines_ ? routines_added_ : routines_).push_back({owner.slot_, handle});
}

void Engine::stop_routines(const Component& owner) {
  for (std::vector<RunningRoutine>* list : {&routines_, &routines_added_}) {
    for (RunningRoutine& routine : *list) {
      if (routine.handle && routine.owner == owner.slot_) {
        // A routine that stops itself (its object turned inactive from inside it) is destroyed
        // once it has suspended, never while it runs.
        routine.owner = {};
      }
    }
  }
}

void Engine::run_routines() {
  running_routines_ = true;
  double now = clock_.time_;
  double real_now = clock_.unscaled_time_;
  uint64_t frame = clock_.frame_count_;
  for (size_t i = 0; i < routines_.size(); ++i) {
    RunningRoutine& routine = routines_[i];
    if (!routine.handle) continue;
    Component* owner = component_at(routine.owner);
    if (!owner) {
      destroy_routine(routine);
      continue;
    }
    auto& promise = routine.handle.promise();
    bool due = frame >= promise.wake_frame &&
               (promise.realtime ? real_now + kTimeEpsilon >= promise.wake_time : now + kTimeEpsilon >= promise.wake_time);
    if (!due) continue;
    Routine::Handle handle = routine.handle;
    handle.resume();
    RunningRoutine& after = routines_[i];  // the list may not grow during the pass
    if (handle.promise().error) {
      if (Component* still = component_at(after.owner)) {
        try {
          std::rethrow_exception(handle.promise().error);
        } catch (const std::exception& error) {
          log_hook_error(*still, "routine", error.what());
        } catch (...) {
          log_hook_error(*still, "routine", "unknown exception");
        }
      }
      destroy_routine(after);
    } else if (handle.done() || !component_at(after.owner)) {
      destroy_routine(after);
    }
  }
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RunningRoutine& r) { return !r.handle; }),
                  routines_.end());
  for (RunningRoutine& added : routines_added_) routines_.push_back(added);
  routines_added_.clear();
  running_routines_ = false;
}

void Engine::add_invoke(Component& owner, std::string_view operation, float delay, float interval) {
  const ComponentType& type = owner.type();
  const Operation* op = type.find_operation(operation);
  if (!op) {
    log::error("{} on {}: no operation \"{}\" to call; call ignored", owner.type_name(), owner.object_->path(),
               operation);
    return;
  }
  delayed_calls_.push_back({owner.slot_, std::string(operation), clock_.time_ + std::max(0.0f, delay), interval,
                            next_call_order_++, static_cast<std::size_t>(op - type.operations.data())});
}

void Engine::cancel_call(const Component& owner, std::string_view operation) {
  for (DelayedCall& call : delayed_calls_)
    if (call.owner == owner.slot_ && (operation.empty() || call.operation == operation)) call.owner = {};
}

bool Engine::is_invoking(const Component& owner, std::string_view operation) const {
  return std::any_of(delayed_calls_.begin(), delayed_calls_.end(), [&](const DelayedCall& call) {
    return call.owner == owner.slot_ && (operation.empty() || call.operation == operation);
  });
}

// A repeating call whose period is shorter than the frame runs once for every period that fell
// due in the frame (at most kMaxRunsPerFrame; older missed periods are dropped), each period
// moving its own due time on by one interval. So a per-period job (the traffic's 0.02 s tick)
// keeps pace with game time at 20 fps as at 144. The runs go in rounds: each round runs every
// call that is due once, in the order the calls were added.
void Engine::run_delayed_calls() {
  const double now = clock_.time_;
  const size_t count = delayed_calls_.size();  // calls added now wait for the next pass
  for (int round = 0; round < kMaxRunsPerFrame; ++round) {
    bool ran = false;
    for (size_t i = 0; i < count; ++i) {
      if (!delayed_calls_[i].owner.is_set() || delayed_calls_[i].due > now + kTimeEpsilon) continue;
      Component* owner = component_at(delayed_calls_[i].owner);
      if (!owner) {
        delayed_calls_[i].owner = {};
        continue;
      }
      DelayedCall& call = delayed_calls_[i];
      // The operation lives in the owner's type, not in this list: it stays put when the call
      // adds further calls (which may move the list).
      const std::vector<Operation>& operations = owner->type().operations;
      const Operation* op = call.operation_index < operations.size() && operations[call.operation_index].name == call.operation
                                ? &operations[call.operation_index]
                                : owner->type().find_operation(call.operation);
      if (call.interval >= 0.0f) {
        const double interval = std::max(call.interval, 1e-6f);
        call.due += interval;
        // Past the last round, the periods still due are dropped; the call keeps its phase.
        if (round + 1 == kMaxRunsPerFrame && call.due <= now + kTimeEpsilon)
          call.due += std::floor((now + kTimeEpsilon - call.due) / interval + 1.0) * interval;
      } else {
        call.owner = {};
      }
      ran = true;
      if (op) guarded(*owner, op->name.c_str(), [&] { op->invoke(*owner, OperationArgument()); });
    }
    if (!ran) break;
  }
  delayed_calls_.erase(std::remove_if(delayed_calls_.begin(), delayed_calls_.end(),
                                      [](const DelayedCall& call) { return !call.owner.is_set(); }),
                       delayed_calls_.end());
}

}  // namespace rr
