/*
 * Drives the lamps from two inputs, the street lamps' state and `braking`, which meet in show().
 * It keeps what it last applied in lit_ and tail_state_, so the call made each frame touches the
 * lights only when a state changes.
 */
#include "extras/vehicle_lamps.h"

#include "extras/lighting_preset.h"
#include "platform/core/engine.h"

namespace rr {

namespace {
void set_light(Light& light, float intensity) {
  light.intensity = intensity;
  const bool on = intensity > 0.0f;
  if (light.enabled() != on) light.set_enabled(on);
}
}  // namespace

void VehicleLamps::fields(FieldVisitor& v) {
  v("headlights", headlights);
  v("tailLamps", tailLamps);
  v("headlightIntensity", headlightIntensity);
  v("tailIntensity", tailIntensity);
  v("brakeIntensity", brakeIntensity);
}

void VehicleLamps::on_start() {
  time_of_day_ = engine().find_object_of_type<LightingPreset>();
  show(time_of_day_ && time_of_day_->lamps_lit());
}

void VehicleLamps::on_frame() {
  const LightingPreset* time_of_day = time_of_day_.get();
  show(time_of_day && time_of_day->lamps_lit());
}

void VehicleLamps::on_disable() {
  // Cleared before show(), which would otherwise pick the brake state and leave the tail lamps
  // burning.
  braking = false;
  show(false);
  // After show(false), which leaves 0 in both: -1 matches no state, so the next show() writes
  // every lamp again.
  lit_ = -1;
  tail_state_ = -1;
}

void VehicleLamps::show(bool lit) {
  if (lit_ != static_cast<int>(lit)) {
    lit_ = lit;
    for (const Ref<Light>& ref : headlights) {
      Light* light = ref.get();
      if (!light) continue;
      set_light(*light, lit ? headlightIntensity : 0.0f);
      if (MeshRenderer* pool = light->standIn.get(); pool && pool->enabled() != lit) pool->set_enabled(lit);
    }
  }
  // Braking outranks the street lamps: with the default intensities, 2 gives 4.0, 1 gives 1.0 and
  // 0 switches off.
  const int tail = braking ? 2 : (lit ? 1 : 0);
  if (tail == tail_state_) return;
  tail_state_ = tail;
  const float intensity = tail == 2 ? brakeIntensity : (tail == 1 ? tailIntensity : 0.0f);
  for (const Ref<Light>& ref : tailLamps)
    if (Light* light = ref.get()) set_light(*light, intensity);
}

}  // namespace rr
