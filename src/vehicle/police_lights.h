#pragma once
// PoliceLights: a red and blue light bar with a siren on a vehicle.
//
// While `activeLight` holds, every frame `timer` runs down from 1 at `time` steps per second; each
// time it reaches 0 the bar moves to the next of twelve steps (1 after 12). Steps 1 and 3 light
// the red group, 5 and 7 the blue group, 2, 4, 6 and 8 neither, and 9 to 12 change nothing, so the
// bar stays dark until the cycle starts again (0.6 s at 20 steps per second). The siren is unmuted
// and kept playing. With `activeLight` false the bar is dark and the siren muted, with a fresh
// random clip put on it when it goes mute (an empty clip list keeps the clip it has).
//
// A light counts as on when its component is enabled; the lamps' colour, intensity and range are
// the scene's. The chase camera's key E and its PoliceLightSwitch operation toggle `activeLight`;
// scenes author it false, since the camera's switch state starts at 0 and its first switch means
// "on" (authored on, the first press would change nothing). `policeAudioSource` must be set (a
// scene error otherwise).

#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/render/render_components.h"

namespace rr {

class PoliceLights : public Component {
 public:
  static constexpr int kSteps = 12;

  bool activeLight = true;
  float time = 20.0f;  // blink steps per second
  Ref<AudioSource> policeAudioSource;
  std::vector<AssetRef<AudioClipAsset>> policeAudioClips;
  std::vector<Ref<Light>> RedLights;
  std::vector<Ref<Light>> BlueLights;

  // Run-time state.
  float timer = 0.0f;  // what is left of the current step, 1 down to 0
  int lightNum = 0;    // the current step, 1 to 12 (0 before the first frame)

  void fields(FieldVisitor& v) override;
  void on_create() override;
  void on_frame() override;

  // Runs the blink cycle for `delta_time` seconds (the frame hook with the frame time).
  void step(float delta_time);

 private:
  void put_random_clip();
  static void switch_group(const std::vector<Ref<Light>>& group, bool on);
};

}  // namespace rr
