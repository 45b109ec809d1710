#pragma once
// A multicast SDK notification: handlers are added and removed by token; emitting posts one
// notification per handler registered at that moment, in the order they were added.
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/ads/notifier.h"

namespace rr::ads_sandbox {

using SubscriptionToken = std::uint64_t;

template <class... Args>
class SdkEvent {
 public:
  using Handler = std::function<void(Args...)>;

  SubscriptionToken add(Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_.emplace_back(++last_token_, std::move(handler));
    return last_token_;
  }
  // Removing an unknown token does nothing.
  void remove(SubscriptionToken token) {
    std::lock_guard lock(mutex_);
    std::erase_if(handlers_, [token](const auto& entry) { return entry.first == token; });
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return handlers_.size();
  }

  void emit(Notifier& notifier, Args... args) const {
    std::vector<Handler> snapshot;
    {
      std::lock_guard lock(mutex_);
      for (const auto& entry : handlers_) snapshot.push_back(entry.second);
    }
    for (auto& handler : snapshot) {
      if (handler) notifier.post([h = std::move(handler), args...]() { h(args...); });
    }
  }

 private:
  mutable std::mutex mutex_;
  SubscriptionToken last_token_ = 0;
  std::vector<std::pair<SubscriptionToken, Handler>> handlers_;
};

}  // namespace rr::ads_sandbox
