#pragma once
// BusSounds: the sounds of the bus that the controller does not make itself. It sits on the bus
// next to its `BikeControl` and plays:
//   horn       while the "Horn" axis (the H key, a pad's button) or the on-screen horn control
//              (the HUD's horn button through the chase camera's touch relay) is held and this
//              bus is the one the player drives; a loop, stopped on release;
//   airBrake   once when the bus comes to rest after the player braked (the air brakes let go);
//   door       when `PlayDoor` is called: the level plays it at every pick-up and drop.
// Speeds are in the controller's speed units (2.7 x m/s). Every source is optional; a missing one
// is silent.
#include "platform/core/component.h"
#include "platform/present/audio/audio_system.h"

namespace rr {

class BikeControl;

class BusSounds : public Component {
 public:
  // Braking from above `kMovingSpeed` arms the hiss; it plays when the speed falls below
  // `kRestSpeed` within `kBrakeMemorySeconds` of the last braking.
  static constexpr float kMovingSpeed = 8.0f;
  static constexpr float kRestSpeed = 0.8f;
  static constexpr float kBrakeMemorySeconds = 1.5f;

  Ref<AudioSource> horn;
  Ref<AudioSource> airBrake;
  Ref<AudioSource> door;

  void PlayDoor();

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<BusSounds>& ops);
  void on_create() override;
  void on_frame() override;

 private:
  void update_horn(bool driven);
  void update_air_brake();
  bool braking() const;

  BikeControl* bus_ = nullptr;
  bool armed_ = false;              // braked while moving; waiting to come to rest
  double last_braking_time_ = -1e9; // game seconds
};

}  // namespace rr
