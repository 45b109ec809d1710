#pragma once

namespace rr {

// Registers the scene-decoration components (and the walker) with the component registry:
// LookAt, MouseLook, InsideOutFlip, Billboard, MaterialAnimation, ParticleTimeline, PlanarMirror, MobileControl.
void register_extras_components();

}  // namespace rr
