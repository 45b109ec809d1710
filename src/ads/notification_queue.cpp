/*
 * Runs notifications either on the poster's stack or later from `drain`, with `draining_` making
 * posts that arrive during a drain wait their turn behind those already queued.
 */
#include "ads/notification_queue.h"

namespace rr {

void NotificationQueue::post(std::function<void()> notification) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    const bool run_now =
        std::this_thread::get_id() == main_thread_ && queue_.empty() && !draining_;
    if (!run_now) {
      queue_.push_back(std::move(notification));
      return;
    }
  }
  notification();
}

void NotificationQueue::drain() {
  {
    std::lock_guard lock(mutex_);
    if (draining_) return;  // a notification that drains again would break the order
    draining_ = true;
  }
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      // Checked again each round, so a notification that closes the queue also ends the drain.
      if (closed_ || queue_.empty()) {
        draining_ = false;
        return;
      }
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      // Called with the lock released, so the notification may itself post or close without
      // deadlocking.
      next();
    } catch (...) {
      std::lock_guard lock(mutex_);
      // Left set, the flag would make every later drain return at once.
      draining_ = false;
      throw;
    }
  }
}

void NotificationQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  queue_.clear();
}

bool NotificationQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::size_t NotificationQueue::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace rr
