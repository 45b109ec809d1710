#pragma once
// Helpers shared by the sandbox SDK implementations (not part of the SDKs' interface).
#include <functional>
#include <string>
#include <utility>

#include "platform/ads/sandbox.h"

namespace rr::ads_sandbox::detail {

// Posts a copy of `handler` called with `args` on the network's notifier; an unset handler is a
// notification nobody listens to.
template <class... Params, class... Args>
void notify(NetworkRuntime& runtime, const std::function<void(Params...)>& handler, Args&&... args) {
  if (!handler) return;
  runtime.notifier.post(
      [h = handler, ... a = std::forward<Args>(args)]() mutable { h(a...); });
}

inline std::string label_of(const char* what, const std::string& id) {
  return std::string(what) + " (" + id + ")";
}

}  // namespace rr::ads_sandbox::detail
