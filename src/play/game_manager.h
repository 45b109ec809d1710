#pragma once
// GameManager: the controller of the level scene. It turns the menu's choice (StageSelection,
// RingSelection, "SelectBus") into a running level: it activates the chosen bus, switches on the
// level root or map of the mode, places the bus and the camera at the mode's start pose, shows the
// mode's instruction panel on the first entry from the menu, and serves the in-level buttons.
// It owns the two global playback controls of a level: the time scale and the master volume
// (1 or 0). Its buttons write the time scale through the clock's named calls: `Pause` freezes it
// (pause_for_page, 0), every other button and the level start run it (resume, 1). The other
// writers in a level are the result pages, which slow it to 0.1 behind them
// (slow_behind_result_page: CarCollision's complete page, Timer's time-up and game-over pages),
// and the driven bus, which writes 1 at every physics step with a wheel on the ground and 0.5
// while both wheels are in the air (set_bus_airborne). That grounded 1 is by design: a result
// page's slow motion lasts only until the bus next touches the ground. A pause holds, because a
// time scale of 0 runs no physics step. clock.h lists every writer.
//
// Modes by StageSelection: 1 .. Levels.size() a transport level, 20 ring mode (RingSelection
// picks the ring level, 1-based), 30 island mode. A stage that matches none leaves the bus where
// the scene put it with no level root on.
//
// Desktop settings, read at level start: touch controls put the buses in their `touch` mode (the
// on-screen drive buttons act and show), anything else in `simple` (keys, pad and autopilot; the
// buttons are hidden, as they would not act); with the HUD off the readouts and the mini-map are
// hidden. The light-bar switch shows only for a bus with a light bar (`PoliceLights`): on any
// other it would do nothing.
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "progress/progress_keys.h"

namespace rr {

class GameManager : public Component {
 public:
  static inline Ref<GameManager> instance;
  // Show the mode's instruction panel at the next level start (set by the menu on a level choice).
  static inline bool& instPanel = SelectionState::instPanel;

  // ---- scene references ----
  std::vector<ObjectRef> Levels;      // transport level roots; entry k is level k + 1 and its start pose
  std::vector<ObjectRef> Bikes;       // the buses, by garage index
  std::vector<ObjectRef> RingLevels;  // ring level roots; entry k is ring level k + 1
  ObjectRef pausePanel, gamePlayPanel, failPanel;
  ObjectRef instructionPanel, islandInstPanel, islandInstPanel22;
  ObjectRef mainCamera;
  ObjectRef slider, timer, score, checkPoint;
  ObjectRef standardPosition, islandPosition;
  ObjectRef standardBoundry, standardRings, standardRamps;
  ObjectRef islandRings, islandRamps;
  ObjectRef ShowRingsCount;
  // The vehicle readouts and the mini-map (camera, overlay, frame): hidden at start when the
  // desktop settings turn the HUD off. Pause and the drive buttons are not among them.
  std::vector<ObjectRef> hudReadouts;
  ObjectRef touchButtons;  // the on-screen drive buttons: shown only for touch control
  ObjectRef sirenButton;   // the light-bar switch: shown only when the driven bus has a light bar
  // A named scene that `BackToMenu` opens instead of the menu itself: the loading page, which
  // then opens the menu. Empty: straight to the menu.
  std::string menuLoadingScene;

  // ---- found at start ----
  ObjectRef player;  // the active object tagged "Player"
  ObjectRef cart;    // child 3 of the player

  // ---- operations (button bindings) ----
  void Pause();
  void Resume();
  void Restart();
  void Next();
  void BackToMenu();
  void wait(int index);  // after 1 s of scaled time, loads scene `index` asynchronously
  void OpenURLs(const std::string& url);

  void on_create() override;
  void on_start() override;
  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<GameManager>& ops);

 private:
  Routine load_after_a_second(int index);
  Routine load_after_a_second(std::string name);
  void show_instruction(const ObjectRef& panel);
  void place_player_and_camera(SceneObject& pose);
};

}  // namespace rr
