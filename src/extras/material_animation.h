#pragma once
// MaterialAnimation: animates the look of its object over time: colour, alpha, emission and the
// texture offset each blend from a start to an end value over `duration` scaled seconds, once,
// looping, or back and forth (a pulsing beacon, a fading glow, smoke that darkens, a scrolling
// sign or conveyor: an offset from 0 to 1 on a loop scrolls a repeating texture seamlessly).
//
// It works on an own copy of the MeshRenderer's material (named "<material> (<object path>)"),
// so other objects sharing the material keep theirs; on a ParticleEmitter it animates the start
// colour of new particles. Alpha only shows on transparent or additive materials.
// Own copies are recycled: one that goes with its object (an effect a timeline frees) serves
// the next animation of the same material, so a looping effect does not leave a renderer
// material behind per copy.

#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/present/render/render_assets.h"

namespace rr {

enum class AnimationWrap { once, loop, pingPong };
template <>
struct EnumNames<AnimationWrap> {
  static constexpr const char* names[] = {"once", "loop", "pingPong"};
};

class MaterialAnimation : public Component {
 public:
  float duration = 1.0f;  // s
  AnimationWrap wrap = AnimationWrap::loop;
  bool animateColor = false;
  Color colorFrom{1, 1, 1, 1};
  Color colorTo{1, 1, 1, 1};
  bool animateAlpha = false;
  float alphaFrom = 1.0f;
  float alphaTo = 0.0f;
  bool animateEmission = false;
  Vec3 emissionFrom{0};
  Vec3 emissionTo{1, 1, 1};
  bool animateOffset = false;  // the texture offset, in texture widths
  Vec2 offsetFrom{0, 0};
  Vec2 offsetTo{1, 0};

  float time = 0.0f;  // run time: scaled seconds since it started

  void fields(FieldVisitor& v) override;
  void on_create() override;
  void on_destroy() override;
  void on_frame() override;

  // Where the animation stands, 0 (start values) to 1 (end values), at `seconds`.
  float phase_at(float seconds) const;
  // Applies the values of `phase` now.
  void apply(float phase);

 private:
  std::shared_ptr<MaterialAsset> own_;
  std::string shared_name_;
};

}  // namespace rr
