/*
 * Switches a scene's sun, sky, fog and lamps together between named presets. The start-up preset,
 * the key press and the two operations all end in Apply, which finds the entry by name and records
 * it in `current`; Next reads `current` to know where to go on from.
 */
#include "extras/lighting_preset.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/operations.h"
#include "platform/present/render/presentation.h"

namespace rr {

namespace {
glm::vec3 rgb(const Color& c) { return {c.r, c.g, c.b}; }
}  // namespace

void LightingPresetEntry::fields(FieldVisitor& v) {
  v("name", name);
  v("sunColor", sunColor);
  v("sunIntensity", sunIntensity);
  v("sunRotation", sunRotation);
  v("skyZenith", skyZenith);
  v("skyHorizon", skyHorizon);
  v("skyGround", skyGround);
  v("skyAmbient", skyAmbient);
  v("groundAmbient", groundAmbient);
  v("fogColor", fogColor);
  v("fogStart", fogStart);
  v("fogEnd", fogEnd);
  v("lampIntensity", lampIntensity);
}

void LightingPreset::fields(FieldVisitor& v) {
  v("presets", presets);
  v("current", current);
  v("sun", sun);
  v("lamps", lamps);
  v("key", key);
}

void LightingPreset::operations(OperationTable<LightingPreset>& ops) {
  ops.add("Apply", &LightingPreset::Apply);
  ops.add("Next", &LightingPreset::Next);
}

void LightingPreset::on_start() {
  // With no preset named, the scene keeps the lighting it was authored with.
  if (!current.empty()) Apply(current);
}

void LightingPreset::on_frame() {
  if (key.empty()) return;
  const Key k = key_from_name(key);
  if (k != Key::Unknown && engine().input().key_pressed(k)) Next();
}

void LightingPreset::Next() {
  if (presets.empty()) return;
  auto at = std::find_if(presets.begin(), presets.end(), [&](const LightingPresetEntry& p) { return p.name == current; });
  // Wraps round: with three presets, index 2 leads to (2 + 1) % 3 = 0. A `current` that matches no
  // preset starts at the first.
  const size_t next = at == presets.end() ? 0 : (static_cast<size_t>(at - presets.begin()) + 1) % presets.size();
  Apply(presets[next].name);
}

void LightingPreset::Apply(std::string name) {
  auto at = std::find_if(presets.begin(), presets.end(), [&](const LightingPresetEntry& p) { return p.name == name; });
  // Returning before anything is written keeps `current` and the lights in step when the name is
  // unknown.
  if (at == presets.end()) {
    log::error("LightingPreset {}: no preset named \"{}\"; the lighting stays as it is", object().path(), name);
    return;
  }
  const LightingPresetEntry& p = *at;
  current = p.name;
  lamps_lit_ = p.lampIntensity > 0.0f;
  if (Presentation* presentation = Presentation::of(engine())) {
    // Starts from the renderer's present environment so that settings a preset does not cover keep
    // their values.
    render::Environment e = presentation->renderer().environment();
    e.sky_zenith = rgb(p.skyZenith);
    e.sky_horizon = rgb(p.skyHorizon);
    e.sky_ground = rgb(p.skyGround);
    e.sky_ambient = rgb(p.skyAmbient);
    e.ground_ambient = rgb(p.groundAmbient);
    e.fog_color = rgb(p.fogColor);
    e.fog_start = p.fogStart;
    // The end never falls below the start: a start of 50 with an end of 20 gives 50 for both.
    e.fog_end = std::max(p.fogEnd, p.fogStart);
    presentation->set_scene_environment(e);
  }
  if (Light* light = sun.get()) {
    light->color = p.sunColor;
    light->intensity = p.sunIntensity;
    light->transform().set_euler_angles(p.sunRotation);
  }
  for (const Ref<Light>& lamp : lamps) {
    Light* light = lamp.get();
    if (!light) continue;
    light->intensity = p.lampIntensity;
    // A lamp at zero intensity is switched off, not just dimmed, and set_enabled is called only
    // when the state really changes.
    if (light->enabled() != (p.lampIntensity > 0.0f)) light->set_enabled(p.lampIntensity > 0.0f);
  }
}

}  // namespace rr
