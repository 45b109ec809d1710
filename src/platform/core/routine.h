#pragma once
// Timed routines: C++20 coroutines owned by a component.
//
//   Routine GameManager::ShowComplete() {
//     co_await wait_seconds(2.5f);   // scaled time: pause freezes it, slow motion slows it
//     completePage->set_active(true);
//   }
//   ... start_routine(ShowComplete());
//
// A routine runs until its first wait as soon as it is started, then resumes in the engine's
// routine pass once its wait is over. It is destroyed with its component, when its object turns
// inactive, or when its scene goes; code after the wait then never runs.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace rr {

class Routine {
 public:
  struct promise_type {
    double wake_time = 0.0;       // scaled or unscaled seconds, see realtime
    uint64_t wake_frame = 0;      // frame count at which it may resume
    bool realtime = false;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle handle) : handle_(handle) {}
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  Handle release() { return std::exchange(handle_, {}); }

 private:
  Handle handle_;
};

// Waits a number of seconds of scaled game time.
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle handle) const;
  void await_resume() const noexcept {}
};

// Waits a number of seconds of real (unscaled) time.
struct WaitRealtime {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle handle) const;
  void await_resume() const noexcept {}
};

// Waits until the next frame's routine pass.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle handle) const;
  void await_resume() const noexcept {}
};

inline WaitSeconds wait_seconds(float seconds) { return {seconds}; }
inline WaitRealtime wait_realtime(float seconds) { return {seconds}; }
inline NextFrame next_frame() { return {}; }

}  // namespace rr
