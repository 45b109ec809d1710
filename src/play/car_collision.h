#pragma once
// CarCollision: the level's rule book, on each bus (only the active bus's copy runs). It reacts
// to what the bus touches: a solid contact with a pick-up box ("BoxPick", "BoxPickFinal") loads
// cargo; entering a drop trigger ("BoxDrop", "BoxDropFinal") delivers it; a ring ("Rings") adds
// 250 to the level score and 5 s to the countdown; water ("Water") splashes. It points the
// guidance arrow at the active marker ("PickUpArrow" or "DropArrow"), shows the level score, banks
// it at time-up in ring and island mode, and runs the transport level's complete sequence.
//
// Route: four parallel arrays over all transport levels; `index` is the current entry. Level S
// starts at kRouteStart[S - 1] and runs through consecutive entries until the drop point tagged
// "BoxDropFinal" (the tags end a level, not the goal number shown in the counter).
#include <array>
#include <vector>

#include "platform/core/component.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/ui/widgets.h"
#include "progress/progress_keys.h"

namespace rr {


class CarCollision : public Component {
 public:
  static inline Ref<CarCollision> Instance;
  static inline int index = 0;                                      // current route entry
  static inline bool& ringsCounter = SelectionState::ringsCounter;  // ring bonus time pending

  // First route entry and delivery goal of transport levels 1 to 10.
  static constexpr std::array<int, 10> kRouteStart{0, 2, 4, 7, 10, 13, 16, 19, 22, 26};
  static constexpr std::array<int, 10> kDeliveryGoal{1, 2, 3, 3, 3, 3, 3, 3, 4, 4};
  static constexpr int kRingScore = 250;
  static constexpr int kTransportCompleteScore = 550;

  // ---- run-time state ----
  int currentScoresCounter = 0;  // level score of this run
  bool arrowSwitch = true;       // true: heading for a pick-up; false: carrying cargo
  bool rotateCamera = false;     // level complete: the camera orbits the bus
  int CheckPointCheckLeft = 0;   // deliveries done
  int targetCheckPoints = 0;     // deliveries shown as the goal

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

  void on_start() override;
  void on_frame() override;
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
  int banked_score_ = 0;  // the level score banked at completion, with the 550
  int shown_score_ = -1;  // the score the texts show, so they are only rewritten on change
  ObjectRef marker_;      // the active marker the arrow points at, found last frame
};

}  // namespace rr
