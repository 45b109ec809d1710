/*
 * Builds a headless game in-process and plays it for tests by feeding its input state. The
 * constructor sets up the engine and loads scene 0, and a step that fails leaves started_ false
 * with the reason in start_error_. Game time passes through frame(), which the waits and gestures
 * call, so frames_run_ counts it all. A widget path goes through aim(), which finds the centre and
 * asks the UI what lies on top, and then touch(), which turns the point into input spread over
 * several frames. A wait that fails leaves its account in last_failure_.
 */
#include "flow/game_session.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "app/options.h"
#include "app/game_start.h"
#include "app/scene_catalogue.h"
#include "app/systems.h"
#include "platform/device/phone_services.h"
#include "platform/present/ui/ui_system.h"
#include "platform/present/ui/widgets.h"
#include "play/autopilot.h"
#include "progress/desktop_settings.h"
#include "progress/progress_keys.h"
#include "source_files.h"

namespace rr::flow {

namespace {

using testing::source_dir;

// Climbs from the object itself to the root, so an object counts as inside itself and null is
// inside nothing.
bool is_inside(const SceneObject* object, const SceneObject& ancestor) {
  for (; object != nullptr; object = object->parent())
    if (object == &ancestor) return true;
  return false;
}

// The centre of a laid-out widget as the player sees it (after its own scale and turn).
Vec2 centre_of(const UiWidget& widget) {
  // Summing the four screen corners and taking a quarter gives the centre wherever the pivot lies
  // and however the quad is turned.
  Vec2 sum{0.0f};
  for (const Vec2& corner : widget.screen_quad().corners()) sum += corner;
  return sum * 0.25f;
}

}  // namespace

// ---- TempDataDir ----------------------------------------------------------------------------

TempDataDir::TempDataDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ringroad-flow-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in this buffer and creates the folder, so pattern
  // holds the real path only after it succeeds.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary data folder " + pattern);
  path_ = pattern;
}

TempDataDir::~TempDataDir() {
  // Only the variable's presence counts: even an empty value or 0 keeps the folder.
  if (std::getenv("RINGROAD_KEEP_FLOW_DATA")) return;
  std::error_code ignored;
  // The error_code overload reports a failed removal instead of throwing, which in a destructor
  // would end the test program.
  std::filesystem::remove_all(path_, ignored);
}

// ---- ClickOutcome ---------------------------------------------------------------------------

std::string ClickOutcome::describe() const {
  // A missing widget is told first, because the other fields keep their defaults then. A hidden
  // one over empty space reads "the touch on X (not shown) landed on nothing".
  if (!found) return "no widget " + target + " in the scene";
  if (reached) return "clicked " + target;
  std::string why = shown ? "" : " (not shown)";
  return "the touch on " + target + why + " landed on " + (landed_on.empty() ? "nothing" : landed_on);
}

// ---- GameSession ----------------------------------------------------------------------------

GameSession::GameSession(const std::filesystem::path& data_dir, uint64_t seed) {
  // As main() does for a headless run, without the command line.
  Options options;
  options.headless = true;
  options.seed = seed;
  options.data_dir = data_dir.string();
  engine_ = std::make_unique<Engine>(open_player_data(PreferenceStore::path_in(options.data_dir)));
  prepare_game_engine(*engine_, seed);

  const std::string assets_dir = source_dir() + "/assets";
  SystemChoices choices;
  // Every ad network delivers on the main loop, so a run repeats exactly with the same seed.
  choices.ads_on_main_thread = true;
  // Returning early leaves a constructed object with started_ still false, so a test has to check
  // started() before it plays.
  if (!add_systems(*engine_, options, choices, assets_dir, start_error_)) return;
  if (!load_scene_catalogue(*engine_, assets_dir, start_error_)) return;
  // Registered before load_now so that the start scene is counted too. The handler holds this,
  // which the deleted copy operations keep from going stale.
  engine_->scenes().on_loaded([this](const SceneInfo&) { ++scene_loads_; });
  started_ = engine_->scenes().load_now(0);
  if (!started_) start_error_ = "the start scene did not load:\n" + log_tail();
}

GameSession::~GameSession() {
  // The engine goes first, so its teardown still runs under this session's settings. The settings
  // are shared by the whole process, and without the reset a controls choice made in one test
  // would still be current when the next one begins.
  engine_.reset();
  desktop_settings_file().clear();
  DesktopSettings::current() = DesktopSettings{};
}

// Dereferences the lookup, so it needs a session whose systems were added.
UiSystem& GameSession::ui() { return *engine_->system<UiSystem>(); }
PhoneServices& GameSession::phone() { return *engine_->system<PhoneServices>(); }

void GameSession::frame() {
  engine_->run_frame(kFrame);
  ++frames_run_;
}

void GameSession::run_seconds(double game_seconds) {
  // Rounds to the nearest whole frame: 0.5 s gives 30 frames, 0.01 s gives 1 and 0.005 s gives
  // none. A quit ends the run early.
  const auto frames = static_cast<uint64_t>(game_seconds / kFrame + 0.5);
  for (uint64_t i = 0; i < frames && !engine_->quit_requested(); ++i) frame();
}

bool GameSession::wait_until(const std::function<bool()>& done, double max_seconds, std::string_view what) {
  const auto frames = static_cast<uint64_t>(max_seconds / kFrame + 0.5);
  // One more check than frames, so the state after the last frame is still looked at; a limit of 0
  // checks once and runs nothing. The condition comes before the quit test, so a frame that both
  // meets it and quits counts as success.
  for (uint64_t i = 0; i <= frames; ++i) {
    if (done()) return true;
    if (engine_->quit_requested()) break;
    if (i < frames) frame();
  }
  std::ostringstream message;
  message << "waited " << max_seconds << " s for " << what << " in scene " << scene_index() << " ("
          << engine_->scenes().active().name << ") at " << seconds_run() << " s"
          << (engine_->quit_requested() ? ", and the game quit" : "") << "; last log lines:\n"
          << log_tail();
  last_failure_ = message.str();
  return false;
}

int GameSession::scene_index() const { return engine_->scenes().active_build_index(); }

bool GameSession::scene_load_pending() const { return engine_->scenes().load_pending(); }

bool GameSession::wait_for_scene(int build_index, double max_seconds, int settle_frames) {
  // The index alone is not enough: when a scene reloads itself it matches before the load has
  // happened. The settle frames come on top of max_seconds and are skipped after a time-out.
  const bool loaded = wait_until([&] { return scene_index() == build_index && !scene_load_pending(); }, max_seconds,
                                 "scene " + std::to_string(build_index));
  for (int i = 0; loaded && i < settle_frames; ++i) frame();
  return loaded;
}

bool GameSession::wait_out_ad(double max_seconds) {
  return wait_until([&] { return !ad_showing(); }, max_seconds, "the ad on screen to close");
}

SceneObject* GameSession::find(std::string_view path) const { return engine_->find(path, /*include_inactive=*/true); }

bool GameSession::shown(std::string_view path) const {
  const SceneObject* object = find(path);
  return object != nullptr && object->active_in_hierarchy();
}

GameSession::Aim GameSession::aim(std::string_view path) {
  Aim aim;
  ClickOutcome& outcome = aim.outcome;
  outcome.target = std::string(path);
  SceneObject* object = find(path);
  const UiWidget* widget = object ? object->get_component<UiWidget>() : nullptr;
  if (widget == nullptr) return aim;  // nothing there to aim at
  outcome.found = true;
  const auto& laid_out = ui().widgets();
  // Being active is not enough, since a page switched on this frame has no place in the layout
  // yet.
  outcome.shown = widget->is_active_and_enabled() &&
                  std::find(laid_out.begin(), laid_out.end(), widget) != laid_out.end();
  // A hidden widget is aimed at where it was last seen.
  aim.at = centre_of(*widget);
  if (const UiWidget* top = ui().hit_test(aim.at)) {
    outcome.landed_on = top->object().path();
    // The topmost target may be a child of the wanted widget, such as an icon on a button, so
    // anything inside the object counts as reaching it.
    outcome.reached = outcome.shown && is_inside(&top->object(), *object);
  }
  return aim;
}

ClickOutcome GameSession::click(std::string_view path, Hand hand) {
  // A page a button turned on this frame is laid out on the next: look at the screen first.
  frame();
  Aim aimed = aim(path);
  // Touches even when the aim says something else is on top; the outcome describes the view just
  // before the finger went down.
  if (aimed.outcome.found) touch(aimed.at, hand);
  return aimed.outcome;
}

bool GameSession::wait_for_clear_view(std::string_view path, double max_seconds, Aim& aimed) {
  const bool clear = wait_until(
      [&] {
        // Each check overwrites the aim, so on success it is from the current frame, with none run
        // between it and the touch. On a time-out it holds the last obstruction, which is put in
        // front of the wait's message.
        aimed = aim(path);
        return aimed.outcome.reached;
      },
      max_seconds, "a clear view of " + std::string(path));
  if (!clear) last_failure_ = aimed.outcome.describe() + "; " + last_failure_;
  return clear;
}

ClickOutcome GameSession::press(std::string_view path, double max_seconds, Hand hand) {
  Aim aimed;
  if (wait_for_clear_view(path, max_seconds, aimed)) touch(aimed.at, hand);
  return aimed.outcome;
}

ClickOutcome GameSession::hold(std::string_view path, double seconds, double max_seconds) {
  Aim aimed;
  if (wait_for_clear_view(path, max_seconds, aimed)) touch(aimed.at, Hand::finger, seconds);
  return aimed.outcome;
}

void GameSession::touch(Vec2 screen_top_left, Hand hand, double held_seconds) {
  // The input state counts from the bottom left, the UI from the top left.
  InputState& input = engine_->input();
  // On a screen 720 high, a UI y of 100 becomes 620 here.
  const Vec2 at(screen_top_left.x, input.screen_size().y - screen_top_left.y);
  if (hand == Hand::mouse) {
    input.set_mouse_position(at);
    frame();  // the pointer arrives before the button goes down, as a real mouse's does
    input.set_mouse_button(0, true);
    // A frame runs between down and up so that the game sees the button held; the mouse branch
    // does not use held_seconds.
    frame();
    input.set_mouse_button(0, false);
    frame();
    return;
  }
  // A fresh id for every gesture, so no touch can be taken for the continuation of an earlier one.
  const int finger = next_finger_++;
  input.touch_down(finger, at);
  frame();
  // Comes on top of the frame that saw the finger land: 4 s keeps it down for 1 + 240 frames.
  run_seconds(held_seconds);
  input.touch_up(finger, at);
  frame();
}

void GameSession::drag(Vec2 from, Vec2 to, double seconds) {
  InputState& input = engine_->input();
  auto bottom_left = [&](Vec2 p) { return Vec2(p.x, input.screen_size().y - p.y); };
  const int finger = next_finger_++;
  input.touch_down(finger, bottom_left(from));
  frame();
  // At least one step, so a drag of 0 s still moves. Over 0.5 s there are 30 steps, about 13
  // pixels each for a 400 pixel drag, and the last lands on the end point before the lift.
  const int steps = std::max(1, static_cast<int>(seconds / kFrame + 0.5));
  for (int i = 1; i <= steps; ++i) {
    input.touch_move(finger, bottom_left(from + (to - from) * (static_cast<float>(i) / steps)));
    frame();
  }
  input.touch_up(finger, bottom_left(to));
  frame();
}

void GameSession::back_key() {
  engine_->input().set_key(kBackKey, true);
  frame();
  // Released again with a frame of its own, so the next call is a new press and not a key still
  // held.
  engine_->input().set_key(kBackKey, false);
  frame();
}

bool GameSession::enable_autopilot() {
  // Inactive objects are searched too, so a pilot on a switched-off object is also found and
  // enabled.
  Autopilot* pilot = engine_->find_object_of_type<Autopilot>(/*include_inactive=*/true);
  if (pilot == nullptr) return false;
  pilot->set_enabled(true);
  return true;
}

std::string GameSession::log_tail(size_t count) const {
  const std::vector<LogLine> lines = log_.lines();
  std::string out;
  for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
    out += "  " + lines[i].text + "\n";
  return out;
}

}  // namespace rr::flow
