#pragma once
// Ring levels and two small level companions.
//
//   LevelData          on each ring level root: counts rings and completes the ring level when
//                      the target is reached (the complete page 2.5 s later)
//   LevelInfo          a level marker with a spawn point that nothing reads
//   CheckPointAnimate  spins its object about its own z axis, 100 degrees per scaled second
//   RingSwitchOff      on a ring: switches the ring off once the bus ("Player") has passed it
#include "platform/core/component.h"
#include "platform/present/ui/widgets.h"
#include "progress/progress_keys.h"

namespace rr {


class LevelData : public Component {
 public:
  static inline Ref<LevelData> Instance;  // the ring level that started last
  static constexpr int kCompleteScore = 250;
  static constexpr float kCompletePageDelay = 2.5f;

  int RingCount = 0;
  int targetRings = 10;
  bool RingLc = false;  // completion already triggered
  Ref<UiText> RemainingRings;

  // The delayed ring-level-complete step: opens the page with the level score plus 250, which
  // was banked with the unlock when the target was reached.
  void DelayInLc();

  void on_start() override;
  void on_frame() override;
  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<LevelData>& ops);

 private:
  int banked_score_ = 0;  // the level score banked at the target, plus 250
};

class LevelInfo : public Component {
 public:
  static inline Ref<LevelInfo> instance;
  ObjectRef SpawnPoint;
  void on_start() override { instance = this; }
  void fields(FieldVisitor& v) override { v("SpawnPoint", SpawnPoint); }
};

class CheckPointAnimate : public Component {
 public:
  static constexpr float kDegreesPerSecond = 100.0f;
  void on_frame() override;
};

class RingSwitchOff : public Component {
 public:
  void SwitchOff();
  void on_trigger_enter(Component& other_collider) override;
  static void operations(OperationTable<RingSwitchOff>& ops);
};

}  // namespace rr
