#pragma once
// LightingPreset: the time of day of a scene, chosen from presets authored in the scene (day,
// dusk, night...). A preset sets the sky, fog and ambient light of the renderer, the colour,
// strength and angle of the sun (the scene's directional light named in `sun`) and the street
// lamps (point lights in `lamps`: on with the preset's `lampIntensity`, off at 0).
//
// `current` is applied at start; Apply switches by name, Next to the following preset (after
// the last, the first), also by the key named in `key` ("L"; empty for none). An unknown name
// is logged and changes nothing. Without a renderer (headless tests) only the lights change.

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/present/render/render_components.h"

namespace rr {

struct LightingPresetEntry {
  std::string name;
  Color sunColor{1.0f, 0.95f, 0.86f, 1.0f};
  float sunIntensity = 1.0f;
  Vec3 sunRotation{50, -30, 0};  // Euler degrees of the sun's object
  Color skyZenith{0.23f, 0.45f, 0.80f, 1.0f};
  Color skyHorizon{0.72f, 0.82f, 0.92f, 1.0f};
  Color skyGround{0.38f, 0.40f, 0.42f, 1.0f};
  Color skyAmbient{0.42f, 0.47f, 0.56f, 1.0f};
  Color groundAmbient{0.26f, 0.24f, 0.22f, 1.0f};
  Color fogColor{0.72f, 0.82f, 0.92f, 1.0f};
  float fogStart = 60.0f;
  float fogEnd = 400.0f;
  float lampIntensity = 0.0f;
  void fields(FieldVisitor& v);
};

class LightingPreset : public Component {
 public:
  std::vector<LightingPresetEntry> presets;
  std::string current;
  Ref<Light> sun;
  std::vector<Ref<Light>> lamps;
  std::string key = "L";

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<LightingPreset>& ops);
  void on_start() override;
  void on_frame() override;

  void Apply(std::string name);
  void Next();
  // True while the applied preset has the street lamps on (its lampIntensity above 0): the
  // vehicles light their lamps then too.
  bool lamps_lit() const { return lamps_lit_; }

 private:
  bool lamps_lit_ = false;
};

}  // namespace rr
