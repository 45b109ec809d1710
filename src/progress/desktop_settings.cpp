/*
 * Keeps the desktop settings in memory and moves them to and from a JSON file. Loading starts from
 * the given defaults and accepts the file's values all together or not at all; saving goes through
 * a temporary file. The running game shares one instance through current(), while the command-line
 * controls are held apart from it so that they never reach the file. The app must set
 * desktop_settings_file() before a save has any effect.
 */
#include "progress/desktop_settings.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/core/aside_path.h"
#include "platform/core/bounded_read.h"
#include "platform/core/log.h"

namespace rr {
namespace fs = std::filesystem;

DesktopSettings& DesktopSettings::current() {
  static DesktopSettings settings;
  return settings;
}

// Returned by reference so that the caller can set or clear the override in place.
std::optional<ControlsChoice>& DesktopSettings::controls_override() {
  static std::optional<ControlsChoice> choice;
  return choice;
}

ControlsChoice DesktopSettings::effective_controls() {
  return controls_override().value_or(current().controls);
}

const char* controls_name(ControlsChoice choice) {
  switch (choice) {
    case ControlsChoice::keyboard: return "keyboard";
    case ControlsChoice::gamepad: return "gamepad";
    case ControlsChoice::touch: return "touch";
  }
  // Reached only by a value outside the enum, for instance one made by a cast.
  return "keyboard";
}

std::optional<ControlsChoice> parse_controls_name(const std::string& name) {
  if (name == "keyboard" || name == "keys") return ControlsChoice::keyboard;
  if (name == "gamepad") return ControlsChoice::gamepad;
  if (name == "touch") return ControlsChoice::touch;
  return std::nullopt;
}

DesktopSettings first_start_settings(unsigned cpu_count) {
  DesktopSettings settings;
  // A count of 0 means unknown and keeps the full defaults, as do three or more processors.
  if (cpu_count > 0 && cpu_count <= 2) {
    settings.render_scale_percent = 75;
    settings.anti_aliasing = false;  // the smoothing pass costs about 6 ms a frame on two threads
  }
  return settings;
}

unsigned usable_cpu_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only processors this process may use, so a process pinned to two of
  // eight gets 2. The fallback may return 0, which first_start_settings takes as unknown.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

std::string desktop_settings_path_for_store(const std::string& store_path) {
  // A bare file name has an empty parent, which gives plain "settings.json" in the working
  // directory.
  fs::path folder = fs::path(store_path).parent_path();
  return (folder / "settings.json").string();
}

namespace {

// Fills `settings` from the parsed document; returns the first problem found, empty when none.
std::string read_fields(const nlohmann::json& doc, DesktopSettings& settings) {
  if (!doc.is_object()) return "the file is not a JSON object";
  // Values collect in a copy that is assigned only at the end, so a bad field late in the file
  // cannot leave earlier ones applied. Absent keys keep what the caller put in, and unknown keys
  // are ignored.
  DesktopSettings read = settings;
  if (auto it = doc.find("controls"); it != doc.end()) {
    auto choice = it->is_string() ? parse_controls_name(it->get<std::string>()) : std::nullopt;
    if (!choice) return "\"controls\" must be \"keyboard\", \"gamepad\" or \"touch\"";
    read.controls = *choice;
  }
  if (auto it = doc.find("render_scale"); it != doc.end()) {
    // Anything but a JSON integer becomes 0 and fails the next check, so 75.0 and "75" are both
    // refused.
    int scale = it->is_number_integer() ? it->get<int>() : 0;
    if (scale != 50 && scale != 75 && scale != 100) return "\"render_scale\" must be 50, 75 or 100";
    read.render_scale_percent = scale;
  }
  if (auto it = doc.find("shadows"); it != doc.end()) {
    if (!it->is_boolean()) return "\"shadows\" must be true or false";
    read.shadows = it->get<bool>();
  }
  if (auto it = doc.find("hud"); it != doc.end()) {
    if (!it->is_boolean()) return "\"hud\" must be true or false";
    read.hud = it->get<bool>();
  }
  if (auto it = doc.find("anti_aliasing"); it != doc.end()) {
    if (!it->is_boolean()) return "\"anti_aliasing\" must be true or false";
    read.anti_aliasing = it->get<bool>();
  }
  settings = read;
  return {};
}

// A failed rename is ignored, because the caller goes on with the defaults either way.
void move_aside(const std::string& path) {
  std::error_code ignored;
  fs::rename(path, free_aside_path(path), ignored);
}

}  // namespace

bool load_desktop_settings(const std::string& path, DesktopSettings& settings, std::string& error,
                           const DesktopSettings& defaults) {
  settings = defaults;
  std::error_code exists_error;
  if (!fs::exists(path, exists_error)) return true;
  std::string text, unreadable;
  if (!read_bounded_file(path, text, unreadable)) {
    error = path + ": " + unreadable;  // kept as it is: it was not read
    return false;
  }
  // Without exceptions, a syntax error comes back as a discarded value, which is tested next.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  std::string problem = doc.is_discarded() ? std::string("not valid JSON") : read_fields(doc, settings);
  if (problem.empty()) return true;
  error = path + ": " + problem + "; using the default settings";
  // Moving the broken file away keeps its contents from being overwritten by the next save.
  move_aside(path);
  return false;
}

bool save_desktop_settings(const std::string& path, const DesktopSettings& settings, std::string& error) {
  nlohmann::json doc = {{"controls", controls_name(settings.controls)},
                        {"render_scale", settings.render_scale_percent},
                        {"shadows", settings.shadows},
                        {"hud", settings.hud},
                        {"anti_aliasing", settings.anti_aliasing}};
  std::string text = doc.dump(2) + "\n";
  std::error_code ignored;
  fs::path folder = fs::path(path).parent_path();
  if (!folder.empty()) fs::create_directories(folder, ignored);
  // The temporary file sits in the same folder because a rename can replace the target in one step
  // only within one file system.
  std::string temporary = path + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = temporary + ": cannot be created";
    return false;
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the new name on
  // an incomplete file.
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  // close comes first in the expression so that it runs even after a failed write and the
  // descriptor is not leaked.
  written = (::close(fd) == 0) && written;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    fs::remove(temporary, ignored);
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

std::string& desktop_settings_file() {
  static std::string path;
  return path;
}

bool save_current_desktop_settings() {
  if (desktop_settings_file().empty()) return true;
  std::string error;
  if (save_desktop_settings(desktop_settings_file(), DesktopSettings::current(), error)) return true;
  log::error("settings not saved: {}", error);
  return false;
}

}  // namespace rr
