#pragma once
// The engine system that runs the sandbox ad networks: it owns the sandbox, installs it as the
// process's current one and moves its clock on by the real frame time at the start of every frame
// (ads play in real time; pausing the game does not pause an ad on screen). The SDKs' own log lines
// go to the game log.
//
// The app adds it at start-up; if it did not, the ad controller adds one with the default settings
// file when it is created, so any scene with the persistent ad object runs on its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ads/sandbox.h"
#include "platform/core/system.h"

namespace rr {

class Engine;

class AdSandboxSystem final : public EngineSystem {
 public:
  explicit AdSandboxSystem(const ads_sandbox::SandboxSettings& settings);
  ~AdSandboxSystem() override;

  ads_sandbox::Sandbox& sandbox() { return *sandbox_; }
  void on_frame_begin(Engine& engine) override;

  // How the app sets the sandbox up: the settings file (empty: `default_settings_path()`), and
  // optionally a seed (e.g. the command line's) and a viewer (interactive in a window) that
  // override the file's.
  struct Options {
    std::string settings_path;
    std::optional<std::uint32_t> seed;
    std::optional<ads_sandbox::Viewer> viewer;
  };

  // The system of `engine`, adding one built from the options (errors in the settings file are
  // logged and defaults used) when there is none.
  static AdSandboxSystem& ensure(Engine& engine, const Options& options = {});
  // "assets/ads/sandbox.json" under the working folder, or under $RINGROAD_SOURCE_DIR.
  static std::string default_settings_path();

 private:
  std::unique_ptr<ads_sandbox::Sandbox> sandbox_;
};

}  // namespace rr
