/*
 * Queues notifications and runs their handlers away from the code that posts them, either on a
 * worker thread or on the thread that pumps. The mutex guards the queue, the stop flag and the
 * counters, but is released while a handler runs, so handlers may post again. settle() compares
 * the counters to learn when earlier posts are done.
 */
#include "platform/ads/notifier.h"

#include <exception>

namespace rr::ads_sandbox {

Notifier::Notifier(std::string name, Delivery delivery, ErrorHook on_error)
    : name_(std::move(name)), delivery_(delivery), on_error_(std::move(on_error)) {
  if (delivery_ == Delivery::own_thread) worker_ = std::thread([this] { worker_loop(); });
}

Notifier::~Notifier() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Undelivered notifications are discarded. The lock is released before the join because the
    // worker needs it to see the flag and leave.
    queue_.clear();
  }
  wake_.notify_all();
  idle_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void Notifier::post(std::function<void()> notification) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(notification));
    ++posted_;
  }
  if (delivery_ == Delivery::own_thread) wake_.notify_one();
}

void Notifier::run_one(std::function<void()>& notification) {
  // An exception leaving the worker's thread function would end the process.
  try {
    notification();
  } catch (const std::exception& e) {
    if (on_error_) on_error_(name_ + " sandbox: a notification handler threw: " + e.what() +
                             "; notification dropped");
  } catch (...) {
    if (on_error_) on_error_(name_ + " sandbox: a notification handler threw; notification dropped");
  }
}

void Notifier::deliver_on_caller() {
  if (delivery_ != Delivery::pumping_thread) return;
  // Only what was queued before this call: a handler that makes the SDK post again is served at
  // the next pump, as a real SDK's callback would come on a later turn of the loop.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
  }
  for (auto& notification : batch) {
    run_one(notification);
    std::lock_guard lock(mutex_);
    ++delivered_;
  }
}

void Notifier::settle() {
  if (delivery_ == Delivery::pumping_thread) {
    deliver_on_caller();
    return;
  }
  std::unique_lock lock(mutex_);
  // With 5 posted and 3 delivered it waits for 5; later posts do not prolong it. A handler on the
  // worker must not call this, as its own delivery is not yet counted.
  const std::uint64_t target = posted_;
  idle_.wait(lock, [&] { return stopping_ || delivered_ >= target; });
}

void Notifier::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    auto notification = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    run_one(notification);
    lock.lock();
    ++delivered_;
    idle_.notify_all();
  }
}

}  // namespace rr::ads_sandbox
