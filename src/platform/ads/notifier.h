#pragma once
// Delivery of one sandbox SDK's notifications, in the order they were posted.
//
// A notifier either runs its notifications on the thread that pumps the sandbox (the main loop,
// inside `Sandbox::advance`) or on a worker thread of its own, as most real ad SDKs do. Either way
// a notification that throws is caught and reported through the error hook; the SDK goes on.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ads/sandbox_settings.h"

namespace rr::ads_sandbox {

class Notifier {
 public:
  using ErrorHook = std::function<void(const std::string&)>;

  Notifier(std::string name, Delivery delivery, ErrorHook on_error);
  ~Notifier();  // delivers nothing more; joins the worker
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Thread-safe. The notification runs later, after every one posted before it.
  void post(std::function<void()> notification);

  // Pumping delivery: runs everything posted so far on the calling thread. Own thread: nothing.
  void deliver_on_caller();

  // Returns once every notification posted before the call has run (on whichever thread).
  void settle();

  Delivery delivery() const { return delivery_; }

 private:
  void run_one(std::function<void()>& notification);
  void worker_loop();

  std::string name_;
  Delivery delivery_;
  ErrorHook on_error_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::uint64_t posted_ = 0;
  std::uint64_t delivered_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace rr::ads_sandbox
