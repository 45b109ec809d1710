/*
 * Blends material and particle colours between two sets of values as time passes. Creation swaps
 * the renderer's shared material for a private copy, each frame turns the elapsed time into a
 * phase and writes the blended values, and destruction puts the shared material back and stores
 * the copy. The store is shared by all animations and keyed by the material's name, so a copy goes
 * back under the name it was taken by.
 */
#include "extras/material_animation.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/present/render/render_components.h"

namespace rr {
namespace {

// Own copies given back by animations that went, by the name of the material they copy.
std::unordered_map<std::string, std::vector<std::shared_ptr<MaterialAsset>>>& spare_copies() {
  // Built on first use and kept until the program ends, so copies outlive the animations that made
  // them.
  static std::unordered_map<std::string, std::vector<std::shared_ptr<MaterialAsset>>> spares;
  return spares;
}

Color blend(const Color& a, const Color& b, float t) {
  return {math::lerp(a.r, b.r, t), math::lerp(a.g, b.g, t), math::lerp(a.b, b.b, t), math::lerp(a.a, b.a, t)};
}

}  // namespace

void MaterialAnimation::fields(FieldVisitor& v) {
  v("duration", duration);
  v("wrap", wrap);
  v("animateColor", animateColor);
  v("colorFrom", colorFrom);
  v("colorTo", colorTo);
  v("animateAlpha", animateAlpha);
  v("alphaFrom", alphaFrom);
  v("alphaTo", alphaTo);
  v("animateEmission", animateEmission);
  v("emissionFrom", emissionFrom);
  v("emissionTo", emissionTo);
  v("animateOffset", animateOffset);
  v("offsetFrom", offsetFrom);
  v("offsetTo", offsetTo);
}

void MaterialAnimation::on_create() {
  time = 0.0f;
  if (auto* renderer = get_component<MeshRenderer>(); renderer && renderer->material) {
    const MaterialAsset& shared = *renderer->material;
    shared_name_ = shared.name;
    auto& spares = spare_copies()[shared_name_];
    if (!spares.empty()) {
      own_ = std::move(spares.back());
      spares.pop_back();
    } else {
      own_ = std::make_shared<MaterialAsset>();
      own_->name = shared.name + " (animated copy)";
    }
    // A recycled copy still holds the last values of its former animation, so the shared values
    // are copied in again before use.
    own_->material = shared.material;
    own_->texture_name = shared.texture_name;
    renderer->material = AssetRef<MaterialAsset>(own_);
  }
  // Shows the start values at once instead of leaving the authored look until the first frame.
  apply(0.0f);
}

void MaterialAnimation::on_destroy() {
  if (!own_) return;
  // An object that stays draws with the shared material again; the copy is free for reuse.
  if (auto* renderer = get_component<MeshRenderer>(); renderer && renderer->material.get() == own_.get()) {
    // If the shared asset can no longer be found by name, the renderer keeps the copy.
    if (auto shared = engine().assets().find_as<MaterialAsset>(shared_name_)) renderer->material = AssetRef<MaterialAsset>(shared);
  }
  // The move leaves own_ null, so a second call returns at the top and cannot store the same copy
  // twice.
  spare_copies()[shared_name_].push_back(std::move(own_));
}

float MaterialAnimation::phase_at(float seconds) const {
  // A zero or negative duration goes straight to the end values, which also avoids dividing by
  // zero.
  if (duration <= 0.0f) return 1.0f;
  const float laps = seconds / duration;
  switch (wrap) {
    case AnimationWrap::once:
      return math::clamp01(laps);
    case AnimationWrap::loop:
      // Keeps the fraction of the lap: 2.25 laps give 0.25, and exactly 1 lap gives 0, back at the
      // start values.
      return laps - std::floor(laps);
    case AnimationWrap::pingPong: {
      // One full cycle is two laps, out and back: 1.25 laps give 2 - 1.25 = 0.75 on the way back,
      // and 2.25 laps give 0.25 on the way out again.
      const float in_two = math::repeat(laps, 2.0f);
      return in_two <= 1.0f ? in_two : 2.0f - in_two;
    }
  }
  return 0.0f;
}

void MaterialAnimation::apply(float phase) {
  if (auto* renderer = get_component<MeshRenderer>(); renderer && renderer->material) {
    // This writes into whatever material the renderer holds, so the swap in on_create is what
    // keeps the shared asset unchanged.
    render::Material& m = renderer->material->material;
    if (animateColor) {
      const Color c = blend(colorFrom, colorTo, phase);
      // With alpha animated separately, the colour blend keeps the present alpha and the step
      // below sets it; otherwise alpha comes from the two colours.
      m.color = {c.r, c.g, c.b, animateAlpha ? m.color.a : c.a};
    }
    if (animateAlpha) m.color.a = math::lerp(alphaFrom, alphaTo, phase);
    if (animateEmission) m.emissive = math::lerp(emissionFrom, emissionTo, phase);
    if (animateOffset) m.uv_offset = offsetFrom + (offsetTo - offsetFrom) * phase;
  }
  if (auto* emitter = get_component<ParticleEmitter>()) {
    if (animateColor) {
      const Color c = blend(colorFrom, colorTo, phase);
      emitter->startColor = {c.r, c.g, c.b, animateAlpha ? emitter->startColor.a : c.a};
    }
    if (animateAlpha) emitter->startColor.a = math::lerp(alphaFrom, alphaTo, phase);
  }
}

void MaterialAnimation::on_frame() {
  time += engine().clock().delta_time();
  apply(phase_at(time));
}

}  // namespace rr
