#include "app/systems.h"

#include "ads/ad_sandbox_system.h"
#include "app/options.h"
#include "platform/core/engine.h"
#include "platform/device/phone_services.h"
#include "platform/physics/physics_system.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/input/gamepad_input.h"
#include "platform/present/render/presentation.h"
#include "platform/present/ui/ui_system.h"

namespace rr {

bool add_systems(Engine& engine, const Options& options, const std::string& assets_dir, std::string& error) {
  PresentationOptions presentation_options;
  presentation_options.headless = options.headless;
  presentation_options.window = options.window;
  std::unique_ptr<Presentation> created = Presentation::create(engine, presentation_options, &error);
  if (!created) return false;
  Presentation& presentation = engine.add_system(std::move(created));
  if (!options.headless) {
    engine.add_system(std::make_unique<GamepadInput>());
    engine.input().set_mouse_as_touch(true);
  }
  PhysicsSystem::of(engine);

  UiOptions ui_options;
  ui_options.draw = !options.headless;
  UiSystem& ui = engine.add_system(std::make_unique<UiSystem>(ui_options));
  if (!options.headless) {
    UiRenderBridge bridge;
    bridge.begin_frame = [&presentation] { presentation.begin_ui_frame(); };
    bridge.texture = [&presentation](std::string_view name) { return presentation.imgui_texture(name); };
    bridge.draw_texture = [&presentation](const Asset* texture, const Asset* material, Vec4 rect) {
      presentation.draw_texture(texture, material, rect);
    };
    ui.set_bridge(std::move(bridge));
    presentation.set_ui_draw_data([&ui] { return ui.draw_data(); });
  }

  AudioSystem& audio = engine.add_system(std::make_unique<AudioSystem>(engine, options.headless));
  presentation.window().set_audio_mute_hook([&audio](bool muted) { audio.set_output_muted(muted); });

  PhoneServices& phone =
      engine.add_system(options.headless ? PhoneServices::headless() : PhoneServices::desktop());
  if (!options.headless) {
    PhoneServiceHooks hooks;
    hooks.minimise_window = [&presentation] { presentation.window().minimise(); };
    phone.set_hooks(std::move(hooks));
  }

  AdSandboxSystem::Options ads;
  ads.settings_path = assets_dir + "/ads/sandbox.json";
  ads.seed = static_cast<uint32_t>(options.seed);
  ads.viewer = options.headless ? ads_sandbox::Viewer::scripted : ads_sandbox::Viewer::interactive;
  AdSandboxSystem::ensure(engine, ads);
  return true;
}

}  // namespace rr
