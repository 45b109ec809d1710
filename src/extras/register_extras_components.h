#pragma once

namespace rr {

// Registers the scene-decoration components and the walker with the component registry:
// LookAt, MouseLook, InsideOutFlip, Billboard, MaterialAnimation, ParticleTimeline, PlanarMirror,
// IkPins, MobileControl and LightingPreset, and the Animator they work with
// (register_anim_components).
void register_extras_components();

}  // namespace rr
