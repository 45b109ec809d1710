#pragma once
// CarCollision: the level's rule book, on each bus (only the active bus's copy runs). It reacts
// to what the bus touches: a solid contact with a pick-up box ("BoxPick", "BoxPickFinal") loads
// cargo; entering a drop trigger ("BoxDrop", "BoxDropFinal") delivers it; a ring ("Rings") adds
// 250 to the level score and 5 s to the countdown; water ("Water") splashes. It points the
// guidance arrow at the active marker ("PickUpArrow" or "DropArrow"), shows the level score, banks
// it at time-up in ring and island mode, and runs the transport level's complete sequence.
//
// Route: four parallel arrays over all transport levels; `index` is the current entry. Level S
// starts at the route_start of its row in the level table and runs through consecutive entries until the drop point tagged
// "BoxDropFinal" (the tags end a level, not the goal number shown in the counter).
#include <array>
#include <vector>

#include "platform/core/component.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/ui/widgets.h"
#include "progress/level_stars.h"
#include "progress/progress_keys.h"

namespace rr {


class CarCollision : public Component {
 public:
  static inline Ref<CarCollision> Instance;
  static inline int index = 0;                                      // current route entry
  static inline bool& ringsCounter = SelectionState::ringsCounter;  // ring bonus time pending

  static constexpr int kRingScore = 250;
  static constexpr int kTransportCompleteScore = 550;

  // ---- run-time state ----
  int currentScoresCounter = 0;  // level score of this run
  bool arrowSwitch = true;       // true: heading for a pick-up; false: carrying cargo
  bool rotateCamera = false;     // level complete: the camera orbits the bus
  int CheckPointCheckLeft = 0;   // deliveries done
  int targetCheckPoints = 0;     // deliveries shown as the goal
  // The level's result is settled (completed, or its time-up banked): later rings count no more,
  // so the result page's counts and score stay what was banked.
  bool scoreFinal = false;
  int hardCrashes = 0;   // solid contacts closing at kHardCrashSpeed or faster, at most one a second
  StarsEarned stars;     // rated at the moment of completion, saved with the banking
  static constexpr float kHardCrashSpeed = 6.0f;  // m/s of closing speed (about 22 km/h)

  // ---- scene references ----
  std::vector<ObjectRef> pickUpBoxes, pickUpArrows, dropBoxes, dropArrows;
  ObjectRef bikeBox, bikeArrow;
  ObjectRef player, mainCamera;
  ObjectRef scoreText, WaterSplash;
  ObjectRef GamePanel, CompeletPanel;
  Ref<UiText> CheckPointLeftText;
  Ref<UiText> earnedScoreText, currentScoresText;
  Ref<UiText> totalScoreText;
  Ref<AudioSource> ringCollectAudio;

  // The per-frame score step: score texts and the time-up banking of ring and island mode.
  void ScoresManager();
  // Seconds on the level's countdown with any ring bonus still to add (0 once it has run out or
  // without one).
  static int time_left();

  void on_start() override;
  void on_frame() override;
  void on_physics_step() override;
  void on_contact_begin(const Contact& contact) override;
  void on_trigger_enter(Component& other_collider) override;
  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<CarCollision>& ops);

 private:
  void pick_up();
  Routine collect_ring();
  Routine splash();
  void deliver();
  Routine deliver_final();
  void refresh_counter();
  void play_collect_sound();
  void play_door_sound();
  void count_crash(const Contact& contact);
  int banked_score_ = 0;  // the level score banked at completion, with the 550
  int shown_score_ = -1;  // the score the texts show, so they are only rewritten on change
  double last_crash_time_ = -1e9;
  Vec3 velocity_before_step_{0.0f};  // the bus's, m/s: contacts arrive after the solver stopped it
  ObjectRef marker_;      // the active marker the arrow points at, found last frame
};

}  // namespace rr
