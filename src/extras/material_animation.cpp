#include "extras/material_animation.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/present/render/render_components.h"

namespace rr {
namespace {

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
}

void MaterialAnimation::on_create() {
  time = 0.0f;
  if (auto* renderer = get_component<MeshRenderer>(); renderer && renderer->material) {
    const MaterialAsset& shared = *renderer->material;
    auto own = std::make_shared<MaterialAsset>();
    own->name = shared.name + " (" + object().path() + ")";
    own->material = shared.material;
    own->texture_name = shared.texture_name;
    renderer->material = AssetRef<MaterialAsset>(own);
  }
  apply(0.0f);
}

float MaterialAnimation::phase_at(float seconds) const {
  if (duration <= 0.0f) return 1.0f;
  const float laps = seconds / duration;
  switch (wrap) {
    case AnimationWrap::once:
      return math::clamp01(laps);
    case AnimationWrap::loop:
      return laps - std::floor(laps);
    case AnimationWrap::pingPong: {
      const float in_two = math::repeat(laps, 2.0f);
      return in_two <= 1.0f ? in_two : 2.0f - in_two;
    }
  }
  return 0.0f;
}

void MaterialAnimation::apply(float phase) {
  if (auto* renderer = get_component<MeshRenderer>(); renderer && renderer->material) {
    render::Material& m = renderer->material->material;
    if (animateColor) {
      const Color c = blend(colorFrom, colorTo, phase);
      m.color = {c.r, c.g, c.b, animateAlpha ? m.color.a : c.a};
    }
    if (animateAlpha) m.color.a = math::lerp(alphaFrom, alphaTo, phase);
    if (animateEmission) m.emissive = math::lerp(emissionFrom, emissionTo, phase);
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
