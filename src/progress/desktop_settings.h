#pragma once
// Desktop-only settings that the saved progress does not know: how the bus is driven, the render
// scale, shadows, the HUD and anti-aliasing. They live in "settings.json" beside the preference store, never in
// it, and are written whole (temporary file, fsync, rename) so a crash leaves the old file or the
// new one. A missing file gives the defaults; a broken one is reported, moved aside and replaced
// by the defaults, so the game always starts.

#include <optional>
#include <string>

namespace rr {

enum class ControlsChoice { keyboard, gamepad, touch };

struct DesktopSettings {
  ControlsChoice controls = ControlsChoice::keyboard;  // touch: the bus runs in its `touch` mode
  int render_scale_percent = 100;                      // 50, 75 or 100
  bool shadows = true;
  bool hud = true;  // readouts and mini-map; pause and drive buttons always stay
  bool anti_aliasing = true;  // the smoothing pass over the finished view

  bool operator==(const DesktopSettings&) const = default;

  // The settings the running game uses. The menu's settings page edits and saves them; the level
  // reads them at its start.
  static DesktopSettings& current();
  // A --controls value given on the command line: wins over `controls` for this run only and is
  // never saved.
  static std::optional<ControlsChoice>& controls_override();
  // The controls in effect: the override when set, else the saved choice.
  static ControlsChoice effective_controls();
};

const char* controls_name(ControlsChoice choice);                        // "keyboard", "gamepad", "touch"
std::optional<ControlsChoice> parse_controls_name(const std::string& name);  // also "keys" for keyboard

// The settings of a first start on a machine with `cpu_count` usable processors (0: not known):
// two or fewer draw at 75 % without the smoothing pass, since there the software rasteriser's
// cost per pixel decides the frame. Anything the player has saved wins over them.
DesktopSettings first_start_settings(unsigned cpu_count);
unsigned usable_cpu_count();  // the processors this process may run on

// The settings file that belongs to a preference store path ("<folder>/settings.json").
std::string desktop_settings_path_for_store(const std::string& store_path);

// Reads `path` into `settings`; what the file leaves out (or all of it, when there is no file)
// comes from `defaults`. Returns false (settings left at `defaults`, error filled) when the file
// exists but cannot be used; the broken file is then renamed "<path>.corrupt-<time>".
bool load_desktop_settings(const std::string& path, DesktopSettings& settings, std::string& error,
                           const DesktopSettings& defaults = {});
// Writes atomically. Returns false with the reason when the file cannot be written.
bool save_desktop_settings(const std::string& path, const DesktopSettings& settings, std::string& error);

// Where the current settings are saved; set by the app at start (empty in tests: saving is then a
// no-op that succeeds).
std::string& desktop_settings_file();
// Saves DesktopSettings::current() to desktop_settings_file(), logging a failure.
bool save_current_desktop_settings();

}  // namespace rr
