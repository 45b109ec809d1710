/*
 * Sets up a level from the stored choices and handles its pause, restart and exit actions.
 * Creation selects one bus and gives the buses their control mode; the start step then finds the
 * player, switches every level off and turns on the one that the stage and ring selections name. A
 * mode row decides which HUD and map groups show, and a pose object places the bus and camera. The
 * button actions swap panels and set the clock and volume together, then load a scene where
 * needed.
 */
#include "play/game_manager.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/device/phone_services.h"
#include "play/play_helpers.h"
#include "progress/desktop_settings.h"
#include "vehicle/bike_control.h"
#include "vehicle/police_lights.h"

namespace rr {

namespace {

constexpr int kMenuScene = 1;
constexpr int kLevelScene = 2;

// A player who muted the game on the sound page stays muted: "sound" 1 holds the volume at 0.
void set_volume(float volume) {
  // The setting is read at each call, so a change made during play takes effect the next time the
  // volume is set through here.
  engine().clock().master_volume =
      engine().store().get_int(keys::kSound, keys::kSoundAbsent) == 1 ? 0.0f : volume;
}

// The level's two playback controls move together: paused is time 0 and sound 0, running 1 and 1.
void pause_time_and_sound() {
  engine().clock().pause_for_page();
  set_volume(0);
}

void run_time_and_sound() {
  engine().clock().resume();
  set_volume(1);
}

// The HUD and map groups a mode switches, in the order of the mode table.
struct ModeColumn {
  // The three rows below are filled by position, so a member added or moved here must be added or
  // moved in each of them too. Only plain `bool` values are involved, so the compiler would not
  // notice a swap.
  bool cart, slider, checkPoint, timer, score, standardBoundry, standardRamps, standardRings, islandRamps,
      islandRings;
};
constexpr ModeColumn kTransportColumn{true, true, true, false, false, false, false, false, false, false};
constexpr ModeColumn kRingColumn{false, false, false, true, true, true, true, true, false, false};
constexpr ModeColumn kIslandColumn{false, false, false, true, true, false, false, false, true, true};

}  // namespace

void GameManager::fields(FieldVisitor& v) {
  v("Levels", Levels);
  v("Bikes", Bikes);
  v("RingLevels", RingLevels);
  v("pausePanel", pausePanel);
  v("gamePlayPanel", gamePlayPanel);
  v("failPanel", failPanel);
  v("instructionPanel", instructionPanel);
  v("islandInstPanel", islandInstPanel);
  v("islandInstPanel22", islandInstPanel22);
  v("mainCamera", mainCamera);
  v("slider", slider);
  v("timer", timer);
  v("score", score);
  v("checkPoint", checkPoint);
  v("standardPosition", standardPosition);
  v("islandPosition", islandPosition);
  v("standardBoundry", standardBoundry);
  v("standardRings", standardRings);
  v("standardRamps", standardRamps);
  v("islandRings", islandRings);
  v("islandRamps", islandRamps);
  v("ShowRingsCount", ShowRingsCount);
  v("hudReadouts", hudReadouts);
  v("touchButtons", touchButtons);
  v("sirenButton", sirenButton);
  v("menuLoadingScene", menuLoadingScene);
}

void GameManager::operations(OperationTable<GameManager>& ops) {
  ops.add("Pause", &GameManager::Pause);
  ops.add("Resume", &GameManager::Resume);
  ops.add("Restart", &GameManager::Restart);
  ops.add("Next", &GameManager::Next);
  ops.add("BackToMenu", &GameManager::BackToMenu);
  ops.add("wait", &GameManager::wait);
  ops.add("OpenURLs", &GameManager::OpenURLs);
}

void GameManager::on_create() {
  instance = this;
  // A stored bus outside the garage (an older save, a hand-edited store) means the nearest bus,
  // as the garage shows it, rather than leaving the level without a bus.
  const std::int64_t stored = engine().store().get_int(keys::kSelectBus, keys::kSelectBusAbsent);
  const int bus_count = static_cast<int>(Bikes.size());
  if (bus_count > 0 && keys::garage_bus(stored, bus_count) != stored)
    log::warning("level: stored SelectBus {} is not one of the {} buses; using bus {}", stored, bus_count,
                 keys::garage_bus(stored, bus_count));
  // The mode goes to all the buses, before the loop below picks one, so it does not matter which
  // of them becomes active.
  const ControlMode mode =
      DesktopSettings::effective_controls() == ControlsChoice::touch ? ControlMode::touch : ControlMode::simple;
  for (const ObjectRef& bike : Bikes)
    if (SceneObject* bus = bike.get())
      if (auto* control = bus->get_component<BikeControl>()) control->controlMode = mode;
  // Exactly one bus in range stays active. With three buses and a stored 7, the nearest is bus 2,
  // so 0 and 1 are switched off and 2 on. This happens at creation, ahead of the search for
  // "Player" in `on_start`.
  for (size_t i = 0; i < Bikes.size(); ++i) {
    const int selected = keys::garage_bus(engine().store().get_int(keys::kSelectBus, keys::kSelectBusAbsent), bus_count);
    if (SceneObject* bike = Bikes[i].get()) bike->set_active(static_cast<int>(i) == selected);
  }
}

// Everything is switched off first and the chosen level on afterwards, so whatever the scene file
// left active does not linger. The player must exist by now, as its children and transform are
// used without a check.
void GameManager::on_start() {
  player = engine().find_with_tag("Player");
  run_time_and_sound();
  play::set_active(ShowRingsCount, false);
  if (touchButtons) touchButtons->set_active(DesktopSettings::effective_controls() == ControlsChoice::touch);
  if (sirenButton) sirenButton->set_active(player && player->get_component_in_children<PoliceLights>(true));
  if (!DesktopSettings::current().hud)
    for (const ObjectRef& readout : hudReadouts) play::set_active(readout, false);
  play::set_active(pausePanel, false);
  play::set_active(failPanel, false);
  for (const ObjectRef& level : Levels) play::set_active(level, false);
  for (const ObjectRef& level : RingLevels) play::set_active(level, false);
  // Taken by position, the fourth child, so reordering the children of a bus changes which object
  // the mode row switches.
  cart = player->child(3);

  const int stage = SelectionState::StageSelection;
  const int ring = SelectionState::RingSelection;
  auto apply = [&](const ModeColumn& c) {
    play::set_active(cart, c.cart);
    play::set_active(slider, c.slider);
    play::set_active(checkPoint, c.checkPoint);
    play::set_active(timer, c.timer);
    play::set_active(score, c.score);
    play::set_active(standardBoundry, c.standardBoundry);
    play::set_active(standardRamps, c.standardRamps);
    play::set_active(standardRings, c.standardRings);
    play::set_active(islandRamps, c.islandRamps);
    play::set_active(islandRings, c.islandRings);
  };

  // Stages count from 1 and the list from 0, so stage 1 opens `Levels[0]`. The level object's own
  // pose is the starting place. A stage that fits none of the three branches gets no mode row and
  // is not placed.
  if (stage >= 1 && static_cast<size_t>(stage) <= Levels.size()) {
    log::info("Transport Levels+++++++++++++");
    show_instruction(instructionPanel);
    SceneObject& level = play::entry(Levels, stage - 1, "Levels");
    level.set_active(true);
    apply(kTransportColumn);
    place_player_and_camera(level);
  }
  if (stage == kStageRingMode && ring >= 1 && static_cast<size_t>(ring) <= RingLevels.size()) {
    log::info("RingLEVELS+++++++++++++");
    show_instruction(islandInstPanel);
    play::entry(RingLevels, ring - 1, "RingLevels").set_active(true);
    play::set_active(ShowRingsCount, true);
    apply(kRingColumn);
    // The ring levels share one starting pose, unlike the transport levels.
    place_player_and_camera(*standardPosition);
  } else if (stage == kStageIslandMode) {
    show_instruction(islandInstPanel22);
    apply(kIslandColumn);
    place_player_and_camera(*islandPosition);
  }
}

// The panel shows only while `instPanel` is set, and showing it clears the flag, so a later call
// hides the panel instead. The volume is set to 0 here, which works only because `on_start` has
// already run the clock and sound; the other order would undo it.
void GameManager::show_instruction(const ObjectRef& panel) {
  if (instPanel) {
    engine().clock().master_volume = 0;
    play::set_active(panel, true);
    instPanel = false;
  } else {
    play::set_active(panel, false);
  }
}

// The bus takes position and rotation, the camera only the position, keeping its own rotation.
void GameManager::place_player_and_camera(SceneObject& pose) {
  const Transform& at = pose.transform();
  player->transform().set_position_and_rotation(at.position(), at.rotation());
  mainCamera->transform().set_position(at.position());
}

void GameManager::Pause() {
  play::set_active(gamePlayPanel, false);
  play::set_active(pausePanel, true);
  pause_time_and_sound();
}

void GameManager::Resume() {
  run_time_and_sound();
  play::set_active(pausePanel, false);
  play::set_active(gamePlayPanel, true);
}

// The stage and ring selections are left alone, so the reloaded scene sets up the same level
// again.
void GameManager::Restart() {
  run_time_and_sound();
  play::set_active(pausePanel, false);
  play::set_active(failPanel, false);
  play::set_active(gamePlayPanel, true);
  engine().scenes().load(kLevelScene);
}

// Leads to the menu scene, not straight into another level, and stores a flag that the player
// continued.
void GameManager::Next() {
  run_time_and_sound();
  play::set_active(pausePanel, false);
  play::set_active(failPanel, false);
  play::set_active(gamePlayPanel, true);
  engine().scenes().load(kMenuScene);
  engine().store().set_int(keys::kLastLevelContinued, 1);
}

// The clock is set running first, since the load sits behind a one-second wait that a paused clock
// could hold up. Without a loading scene's name the menu is loaded by its index.
void GameManager::BackToMenu() {
  run_time_and_sound();
  if (menuLoadingScene.empty()) {
    wait(kMenuScene);
  } else {
    start_routine(load_after_a_second(menuLoadingScene));
  }
}

void GameManager::wait(int index) { start_routine(load_after_a_second(index)); }

Routine GameManager::load_after_a_second(int index) {
  co_await wait_seconds(1.0f);
  engine().scenes().load_async(index);
}

// The name is taken by value so that the routine owns it: the caller has returned by the time the
// wait ends, and a reference or view could then point at a string that is gone.
Routine GameManager::load_after_a_second(std::string name) {
  co_await wait_seconds(1.0f);
  engine().scenes().load_async(std::string_view(name));
}

void GameManager::OpenURLs(const std::string& url) {
  PhoneServices* phone = engine().system<PhoneServices>();
  // Where the platform offers no such service, the request is logged and dropped.
  if (!phone) {
    log::warning("level: no phone services to open {}", url);
    return;
  }
  phone->open_address(url);
}

}  // namespace rr
