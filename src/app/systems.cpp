/*
 * Builds the engine's systems from the options and ties them together with callbacks. The
 * presentation comes first because the UI, audio and phone hooks all reach back into it. Headless
 * runs get the same chain of systems, but without the UI bridge and the minimise hook.
 */
#include "app/systems.h"

#include "ads/ad_sandbox_system.h"
#include "app/options.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/device/phone_services.h"
#include "platform/physics/physics_system.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/input/gamepad_input.h"
#include "platform/present/render/presentation.h"
#include "platform/present/ui/ui_system.h"

namespace rr {

// Only a failed presentation makes this return false, and that happens before any system has been
// added.
bool add_systems(Engine& engine, const Options& options, const SystemChoices& choices, const std::string& assets_dir,
                 std::string& error) {
  PresentationOptions presentation_options;
  presentation_options.headless = options.headless;
  presentation_options.window = options.window;
  std::unique_ptr<Presentation> created = Presentation::create(engine, presentation_options, &error);
  if (!created) return false;
  // The engine owns the object from here on. The hooks below capture this reference, so they may
  // run only while the engine keeps the system.
  Presentation& presentation = engine.add_system(std::move(created));
  // A headless run needs both flags set; gamepad_headless alone adds nothing.
  if (choices.gamepad && (!options.headless || choices.gamepad_headless))
    engine.add_system(std::make_unique<GamepadInput>());
  // value_or keeps an explicit false, so a caller can turn this off in a window too.
  engine.input().set_mouse_as_touch(choices.mouse_as_touch.value_or(!options.headless));
  PhysicsSystem::of(engine);

  UiOptions ui_options;
  ui_options.draw = !options.headless;
  UiSystem& ui = engine.add_system(std::make_unique<UiSystem>(ui_options));
  if (!options.headless) {
    // Calls go both ways: the UI starts its frame and finds textures through the bridge, while the
    // presentation fetches the finished draw data from the UI.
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

  ads_sandbox::SettingsResult ads = ads_sandbox::load_sandbox_settings(assets_dir + "/ads/sandbox.json");
  // Settings errors are logged but do not stop the set-up, which goes on with the settings that
  // were returned.
  for (const std::string& line : ads.errors) log::error("{}", line);
  // Only the low 32 bits of the seed reach the ads: 4294967297 gives 1.
  ads.settings.seed = static_cast<uint32_t>(options.seed);
  ads.settings.viewer = choices.ad_viewer.value_or(options.headless ? ads_sandbox::Viewer::scripted
                                                                    : ads_sandbox::Viewer::interactive);
  // A network that delivers on a thread of its own delivers when that thread gets to it, which no
  // replay can repeat: recorded runs take every notification on the main loop.
  if (choices.ads_on_main_thread)
    for (ads_sandbox::NetworkBehaviour& network : ads.settings.networks) network.delivery = ads_sandbox::Delivery::pumping_thread;
  engine.add_system(std::make_unique<AdSandboxSystem>(ads.settings));
  return true;
}

}  // namespace rr
