// Time-of-day presets: the sky, fog and ambient light of the renderer, the sun and the street
// lamps, switched by name, in turn, and by key.

#include <gtest/gtest.h>

#include <memory>

#include "extras/lighting_preset.h"
#include "extras/register_extras_components.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/render/presentation.h"

namespace rr {
namespace {

// Builds a headless engine with a sun, a lamp and a preset component holding a day and a night
// entry, then checks what the component writes to the renderer's environment and to the two
// lights. The constructor runs one frame, so both tests begin with night in force. The second test
// takes one world through a chain of switches, where each row starts from the state the row before
// it left.
struct PresetWorld {
  PresetWorld() {
    register_extras_components();
    register_render_components();
    PresentationOptions options;
    options.headless = true;
    engine.add_system(Presentation::create(engine, options));
    SceneObject& holder = engine.create_object("TimeOfDay");
    // Inactive while the preset component is added and filled in, so that it starts only once its
    // sun, lamp, entries and current name are set.
    holder.set_active(false);
    sun = &engine.create_object("Sun").add_component<Light>();
    sun->type = LightType::directional;
    lamp = &engine.create_object("Lamp").add_component<Light>();
    // Starts off, so finding it on later shows that night's lamp intensity of 2.5 switched it on.
    lamp->set_enabled(false);
    preset = &holder.add_component<LightingPreset>();
    preset->sun = sun;
    preset->lamps.emplace_back(lamp);
    LightingPresetEntry day;
    day.name = "day";
    LightingPresetEntry night;
    night.name = "night";
    night.sunIntensity = 0.1f;
    night.sunRotation = {40, 150, 0};
    night.skyZenith = {0.01f, 0.02f, 0.05f, 1};
    night.fogColor = {0.04f, 0.05f, 0.09f, 1};
    night.fogStart = 30;
    night.fogEnd = 20;  // below the start: taken as the start
    night.lampIntensity = 2.5f;
    // The order matters to Next: night is the last entry, so one step from it wraps round to day.
    preset->presets = {day, night};
    preset->current = "night";
    holder.set_active(true);
    engine.run_frame(0.02f);  // started: "night" applied
  }
  const render::Environment& environment() { return Presentation::of(engine)->renderer().environment(); }

  Engine engine;
  LightingPreset* preset = nullptr;
  Light* sun = nullptr;
  Light* lamp = nullptr;
};

TEST(LightingPreset, AppliesSkyFogSunAndLamps) {
  PresetWorld world;
  const render::Environment& e = world.environment();
  EXPECT_FLOAT_EQ(e.sky_zenith.b, 0.05f);
  EXPECT_FLOAT_EQ(e.fog_color.r, 0.04f);
  EXPECT_FLOAT_EQ(e.fog_start, 30.0f);
  EXPECT_FLOAT_EQ(e.fog_end, 30.0f) << "an end before the start is the start";
  EXPECT_FLOAT_EQ(world.sun->intensity, 0.1f);
  EXPECT_NEAR(world.sun->transform().euler_angles().y, 150.0f, 1e-3f);
  EXPECT_TRUE(world.lamp->enabled());
  EXPECT_FLOAT_EQ(world.lamp->intensity, 2.5f);
}

TEST(LightingPreset, SwitchingByNameInTurnAndByKey) {
  struct Case {
    const char* action;  // "apply NAME", "next", "key"
    const char* current;
    bool lamp_on;
    const char* why;
  };
  const Case cases[] = {
      {"apply day", "day", false, "by name: lamps off at 0"},
      {"apply dawn", "day", false, "an unknown name changes nothing"},
      {"next", "night", true, "in turn"},
      {"next", "day", false, "after the last, the first"},
      {"key", "night", true, "the key does the same"},
  };
  PresetWorld world;
  LogMute quiet;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string action = c.action;
    // Searching from position 0 matches only a prefix, and substr(6) drops the six characters of
    // "apply ", leaving "day" from "apply day".
    if (action.rfind("apply ", 0) == 0) {
      world.preset->Apply(action.substr(6));
    } else if (action == "next") {
      world.preset->Next();
    } else {
      // The key has to be down while the frame runs; Apply and Next are checked straight after the
      // call, with no frame between.
      world.engine.input().set_key(Key::L, true);
      world.engine.run_frame(0.02f);
      world.engine.input().set_key(Key::L, false);
    }
    EXPECT_EQ(world.preset->current, c.current);
    EXPECT_EQ(world.lamp->enabled(), c.lamp_on);
  }
  EXPECT_FLOAT_EQ(world.environment().sky_zenith.b, 0.05f) << "the night sky again";
}

}  // namespace
}  // namespace rr
