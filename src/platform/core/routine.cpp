/*
 * Records on a suspended routine's promise when it may resume: a time, the clock that time belongs
 * to, and a frame.
 */
#include "platform/core/routine.h"

#include "platform/core/engine.h"

namespace rr {

void WaitSeconds::await_suspend(Routine::Handle handle) const {
  Clock& clock = Engine::current()->clock();
  handle.promise().realtime = false;
  handle.promise().wake_time = clock.time() + seconds;
  // Even a wait of 0 seconds lasts until the next frame: one begun on frame 100 has wake_frame
  // 101.
  handle.promise().wake_frame = clock.frame_count() + 1;
}

void WaitRealtime::await_suspend(Routine::Handle handle) const {
  Clock& clock = Engine::current()->clock();
  handle.promise().realtime = true;
  handle.promise().wake_time = clock.unscaled_time() + seconds;
  handle.promise().wake_frame = clock.frame_count() + 1;
}

void NextFrame::await_suspend(Routine::Handle handle) const {
  Clock& clock = Engine::current()->clock();
  handle.promise().realtime = true;
  // A zero wake time is already past, leaving the frame as the real condition.
  handle.promise().wake_time = 0.0;
  handle.promise().wake_frame = clock.frame_count() + 1;
}

}  // namespace rr
