#pragma once
// Sandbox networks that answer quickly, for the ad tests: everything fills, nothing fails, every
// viewer watches to the end; loads take 0.1 s, interstitials 1 s, rewarded videos 2 s.
#include "platform/ads/sandbox.h"

namespace rr::ads_sandbox {

inline SandboxSettings quick_networks(Delivery delivery = Delivery::pumping_thread, double init_delay_seconds = 0.05) {
  SandboxSettings s;
  for (auto& n : s.networks) {
    n.delivery = delivery;
    n.init_delay_seconds = init_delay_seconds;
    n.load_delay_min_seconds = n.load_delay_max_seconds = 0.1;
    n.interstitial_seconds = 1;
    n.rewarded_seconds = 2;
    n.retry_seconds = 1;
  }
  return s;
}

}  // namespace rr::ads_sandbox
