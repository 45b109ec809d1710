/*
 * Fills the component registry, so that the types here can be found by name. The animator's
 * components go in first, through their own function; the types listed here follow, each under a
 * string equal to its class name. PlanarMirror alone passes an order number; the others take the
 * default of add().
 */
#include "extras/register_extras_components.h"

#include "extras/billboard.h"
#include "extras/ik_pins.h"
#include "extras/inside_out_flip.h"
#include "extras/lighting_preset.h"
#include "extras/look_at.h"
#include "extras/material_animation.h"
#include "extras/mobile_control.h"
#include "extras/mouse_look.h"
#include "extras/particle_timeline.h"
#include "extras/planar_mirror.h"
#include "extras/vehicle_lamps.h"
#include "platform/anim/animator.h"
#include "platform/core/component_type.h"

namespace rr {

void register_extras_components() {
  register_anim_components();
  registry().add<LookAt>("LookAt");
  registry().add<MouseLook>("MouseLook");
  registry().add<InsideOutFlip>("InsideOutFlip");
  registry().add<Billboard>("Billboard");
  registry().add<MaterialAnimation>("MaterialAnimation");
  registry().add<ParticleTimeline>("ParticleTimeline");
  registry().add<IkPins>("IkPins");
  registry().add<MobileControl>("MobileControl");
  registry().add<LightingPreset>("LightingPreset");
  registry().add<VehicleLamps>("VehicleLamps");
  // After every other after-frame hook: the viewer has moved by then.
  registry().add<PlanarMirror>("PlanarMirror", 1000);
}

}  // namespace rr
