#pragma once
// A small world for the ad tests: an engine with the sandbox networks, and one persistent ad
// object carrying the controller and the scheduler, as the start scene has it. Every step runs a
// frame, then waits for the SDK threads and hands their notifications to the main thread, so
// what a test sees after a step does not depend on thread timing.
#include <memory>
#include <string>
#include <vector>

#include "ads/ad_controller.h"
#include "ads/ad_manager.h"
#include "ads/ad_sandbox_system.h"
#include "ads/register_ads_components.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/ads/quick_networks.h"

namespace rr::testing {

using ads_sandbox::Delivery;
using ads_sandbox::Network;
using ads_sandbox::SandboxSettings;
using ads_sandbox::quick_networks;

class AdWorld {
 public:
  static constexpr float kFrame = 1.0f / 50;

  explicit AdWorld(const SandboxSettings& settings, std::vector<int> interstitial_list = {1, 2, 3},
                   std::vector<int> rewarded_list = {1, 2, 3}) {
    register_ads_components();
    sandbox_system = &engine.add_system(std::make_unique<AdSandboxSystem>(settings));
    SceneObject& ads = engine.create_object("AdObject");
    controller = &ads.add_component<AdController>();
    manager = &ads.add_component<AdManager>();
    manager->RotationAdsList = std::move(interstitial_list);
    manager->RotationVideoAdsList = std::move(rewarded_list);
  }

  ads_sandbox::Sandbox& sandbox() { return sandbox_system->sandbox(); }

  void frame(float dt = kFrame) {
    engine.run_frame(dt);
    sandbox().settle();
    if (AdController* current = AdController::Instance.get()) current->DrainNotifications();
  }
  void run(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += kFrame) frame();
  }
  // Counts log lines equal to `text`.
  int lines(const std::string& text) const {
    int n = 0;
    for (const auto& line : log.lines()) n += line.text == text;
    return n;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& line : log.lines()) out.push_back(line.text);
    return out;
  }
  // The lines written since `from` (an index into the capture).
  std::vector<std::string> texts_since(std::size_t from) const {
    auto all = texts();
    return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
  }
  std::size_t mark() const { return log.lines().size(); }

  LogMute mute;
  LogCapture log;
  Engine engine;
  AdSandboxSystem* sandbox_system = nullptr;
  AdController* controller = nullptr;
  AdManager* manager = nullptr;
};

}  // namespace rr::testing
