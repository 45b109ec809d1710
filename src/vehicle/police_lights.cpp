/*
 * Runs a blinking light bar and its siren from the frame hook. Each frame either darkens both
 * groups and mutes the siren, or advances the countdown and step counter and then sets the lamps
 * from that counter. Both paths share the siren's mute flag, which records whether the bar was
 * already off.
 */
#include "vehicle/police_lights.h"

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace rr {

void PoliceLights::fields(FieldVisitor& v) {
  v("activeLight", activeLight);
  v("time", time);
  v("policeAudioSource", policeAudioSource);
  v("policeAudioClips", policeAudioClips);
  v("RedLights", RedLights);
  v("BlueLights", BlueLights);
  v("timer", timer);
  v("lightNum", lightNum);
}

void PoliceLights::on_create() {
  if (policeAudioClips.empty()) return;
  put_random_clip();
  policeAudioSource->Play();
}

void PoliceLights::on_frame() { step(engine().clock().delta_time()); }

void PoliceLights::step(float delta_time) {
  AudioSource& siren = *policeAudioSource;  // required: a scene error when missing
  if (!activeLight) {
    // Muting below makes later dark frames skip this block, so the clip is not redrawn every
    // frame.
    if (!siren.mute) {
      put_random_clip();  // ready for the next time the bar is switched on
      siren.mute = true;
    }
    switch_group(RedLights, false);
    switch_group(BlueLights, false);
    return;
  }

  // The countdown stops exactly at 0, so the equality test below holds. With time at 20, a 0.02 s
  // frame takes off 0.4: 1, 0.6, 0.2, 0. A long frame still advances one step only.
  timer = math::move_towards(timer, 0.0f, delta_time * time);
  if (timer == 0.0f) {
    lightNum = lightNum >= kSteps ? 1 : lightNum + 1;
    timer = 1.0f;
  }

  siren.mute = false;
  if (!siren.isPlaying()) siren.Play();

  switch (lightNum) {
    case 1:
    case 3:
      switch_group(RedLights, true);
      switch_group(BlueLights, false);
      break;
    case 5:
    case 7:
      switch_group(RedLights, false);
      switch_group(BlueLights, true);
      break;
    case 2:
    case 4:
    case 6:
    case 8:
      switch_group(RedLights, false);
      switch_group(BlueLights, false);
      break;
    default:
      break;  // 9 to 12: as step 8 left it, dark
  }
}

void PoliceLights::put_random_clip() {
  if (policeAudioClips.empty()) return;  // keeps the clip it has rather than failing
  const int pick = engine().random().range(0, static_cast<int>(policeAudioClips.size()));
  policeAudioSource->set_clip(policeAudioClips[static_cast<size_t>(pick)].shared());
}

void PoliceLights::switch_group(const std::vector<Ref<Light>>& group, bool on) {
  for (const Ref<Light>& light : group) {
    // Unset references are skipped, and lamps already in the wanted state are left alone.
    if (Light* lamp = light.get(); lamp && lamp->enabled() != on) lamp->set_enabled(on);
  }
}

}  // namespace rr
