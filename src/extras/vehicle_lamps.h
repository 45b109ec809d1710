#pragma once
// VehicleLamps: a vehicle's headlights and tail lamps, lit with the street lamps. While the
// level's time of day (its LightingPreset) has its street lamps on (dusk, night) the
// `headlights` (spot lights, each with its stand-in pool of light on the road for when the
// renderer does not light with it) shine at `headlightIntensity` and the `tailLamps` (glows
// that light nothing) at `tailIntensity`; `braking` raises the tail lamps to `brakeIntensity`
// at any time of day. By day and without a time of day the headlights are off: disabled, so
// they cost the renderer nothing.
//
// The vehicle's own code sets `braking`; the time of day is looked at every frame, so a key
// press shows on every vehicle in the next frame. Disabled, it turns all its lamps off.

#include <vector>

#include "extras/lighting_preset.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/present/render/render_components.h"

namespace rr {

class VehicleLamps : public Component {
 public:
  std::vector<Ref<Light>> headlights;
  std::vector<Ref<Light>> tailLamps;
  float headlightIntensity = 3.0f;
  float tailIntensity = 1.0f;
  float brakeIntensity = 4.0f;
  bool braking = false;  // run-time: set by the vehicle

  void fields(FieldVisitor& v) override;
  void on_start() override;
  void on_frame() override;
  void on_disable() override;  // every lamp off until enabled again

  // True while the headlights shine (after the last frame's look at the time of day).
  bool lit() const { return lit_ == 1; }

 private:
  void show(bool lit);
  Ref<LightingPreset> time_of_day_;
  int lit_ = -1;  // -1 not yet shown, then 0 or 1
  int tail_state_ = -1;
};

}  // namespace rr
