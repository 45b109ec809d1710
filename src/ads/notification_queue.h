#pragma once
// Brings ad SDK notifications onto the main thread, in the order each SDK sent them.
//
// One queue per SDK. A notification that arrives on the main thread while its queue is empty runs
// at once; anything else waits in the queue until the main thread drains it (the controller does
// so at the top of every frame). A closed queue drops whatever arrives, so an SDK thread that
// delivers late can never reach a controller that is gone. Only the queue itself is locked; the
// notifications run unlocked, on the main thread, one after the other.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace rr {

class NotificationQueue {
 public:
  explicit NotificationQueue(std::thread::id main_thread) : main_thread_(main_thread) {}

  // Any thread.
  void post(std::function<void()> notification);
  // Main thread: runs everything queued, including what the notifications themselves queue.
  void drain();
  void close();
  bool closed() const;
  std::size_t pending() const;

 private:
  std::thread::id main_thread_;
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;
  bool draining_ = false;
};

}  // namespace rr
