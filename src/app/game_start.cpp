/*
 * Sets up player data and the engine before a game starts. Opening the data also fills the
 * process-wide desktop settings, whose path is derived from the store's; the engine step seeds the
 * random generator and registers the components.
 */
#include "app/game_start.h"

#include "app/registration.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "progress/desktop_settings.h"
#include "progress/progress_keys.h"

namespace rr {

std::unique_ptr<PreferenceStore> open_player_data(const std::string& store_path) {
  auto store = std::make_unique<PreferenceStore>(store_path);
  limit_progress_keys(*store);
  const std::string settings_path = desktop_settings_path_for_store(store_path);
  const DesktopSettings defaults = first_start_settings(usable_cpu_count());
  // Set before loading, so the settings hold usable values whatever the file contains.
  DesktopSettings::current() = defaults;
  DesktopSettings::controls_override().reset();
  if (std::string error; !load_desktop_settings(settings_path, DesktopSettings::current(), error, defaults))
    log::error("desktop settings: {}; using the defaults", error);
  desktop_settings_file() = settings_path;
  return store;
}

void prepare_game_engine(Engine& engine, uint64_t seed) {
  engine.random().seed(seed);
  reset_selection_state();
  register_all_components();
}

}  // namespace rr
