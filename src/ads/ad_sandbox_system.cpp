/*
 * Keeps the process-wide current sandbox tied to the life of one engine system: the constructor
 * installs the sandbox it owns and the destructor uninstalls it. `ensure` settles the path, loads
 * the file and applies the overrides before it builds the system, because the sandbox receives its
 * settings at construction.
 */
#include "ads/ad_sandbox_system.h"

#include <cstdlib>
#include <filesystem>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace rr {

namespace {
void sdk_log(ads_sandbox::LogLevel level, const std::string& line) {
  switch (level) {
    case ads_sandbox::LogLevel::info: log::write(LogLevel::info, line); break;
    case ads_sandbox::LogLevel::warning: log::write(LogLevel::warning, line); break;
    case ads_sandbox::LogLevel::error: log::write(LogLevel::error, line); break;
  }
}
}  // namespace

AdSandboxSystem::AdSandboxSystem(const ads_sandbox::SandboxSettings& settings)
    : sandbox_(std::make_unique<ads_sandbox::Sandbox>(settings, &sdk_log)) {
  ads_sandbox::Sandbox::install(sandbox_.get());
}

AdSandboxSystem::~AdSandboxSystem() {
  // Another sandbox may have been installed since; that one stays. Only a pointer to the sandbox
  // about to die with `sandbox_` is cleared, so `current()` is not left dangling.
  if (ads_sandbox::Sandbox::current() == sandbox_.get()) ads_sandbox::Sandbox::install(nullptr);
}

void AdSandboxSystem::on_frame_begin(Engine& engine) {
  sandbox_->advance(engine.clock().unscaled_delta_time());
}

std::string AdSandboxSystem::default_settings_path() {
  const std::filesystem::path relative = "assets/ads/sandbox.json";
  if (std::filesystem::exists(relative)) return relative.string();
  if (const char* source = std::getenv("RINGROAD_SOURCE_DIR")) {
    const auto under_source = std::filesystem::path(source) / relative;
    if (std::filesystem::exists(under_source)) return under_source.string();
  }
  // Neither place has the file, so the relative path goes back unchecked and the loader reports on
  // it.
  return relative.string();
}

AdSandboxSystem& AdSandboxSystem::ensure(Engine& engine, const Options& options) {
  // The first call decides: once a system exists, the options of later calls are ignored.
  if (auto* existing = engine.system<AdSandboxSystem>()) return *existing;
  const std::string path = options.settings_path.empty() ? default_settings_path() : options.settings_path;
  auto result = ads_sandbox::load_sandbox_settings(path);
  for (const auto& line : result.errors) log::write(LogLevel::error, line);
  if (options.seed) result.settings.seed = *options.seed;
  if (options.viewer) result.settings.viewer = *options.viewer;
  return engine.add_system(std::make_unique<AdSandboxSystem>(result.settings));
}

}  // namespace rr
