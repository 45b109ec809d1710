#pragma once
// GLSL sources of the renderer. Written in the common subset of GLSL 3.30 core and GLSL ES 3.00
// (no features beyond ES 3.00, precision stated), so that only the version line differs.
#include <string>

namespace rr::render::shaders {

// Feature switches of the lit surface shader; each combination is compiled once, on first use.
enum SurfaceFeature : unsigned {
  kTextured = 1u << 0,
  kVertexColor = 1u << 1,
  kWorldUv = 1u << 2,
  kUnlit = 1u << 3,
  kShadows = 1u << 4,
  kFog = 1u << 5,
  kPointLights = 1u << 6,
  kDoubleSided = 1u << 7,
  kBlended = 1u << 8,  // alpha counts: opaque surfaces leave it out of what a pixel interpolates
  // Flat-faced meshes draw twice under the sun, each pass keeping one side of it: the faces
  // toward the sun with the shadow lookup, the faces away from it without (the sun adds
  // nothing there, shadowed or not, so they need no lookup). A face is dropped whole, since
  // its corners share its normal.
  kSunFacing = 1u << 9,
  kSunAway = 1u << 10,
  // The same mesh without per-vertex colour: a face's lit colour is the same at its three
  // corners, so it is handed over once per face rather than interpolated per pixel.
  kFlatFaces = 1u << 11,
  // Wholly nearer than where shadows start to fade: the lookup is used as it is.
  kShadowsUnfaded = 1u << 12,
  // Shadow edges filtered over a few texels (with kShadows); without it, one hard tap.
  kSoftShadows = 1u << 13,
  // With kPointLights: more than four of the view's lights reach the batch, so the light loop
  // runs over all eight slots rather than the first four.
  kManyPointLights = 1u << 14,
};
// Every bit that belongs to the point lights: a pass without them drops them all.
constexpr unsigned kPointLightBits = kPointLights | kManyPointLights;
// Every bit that belongs to the shadow lookup: a pass without shadows drops them all.
constexpr unsigned kShadowBits = kShadows | kShadowsUnfaded | kSoftShadows;

constexpr int kMaxPointLights = 8;
// The light loop's slots without kManyPointLights; unused slots hold lights that add nothing.
constexpr int kFewPointLights = 4;
constexpr int point_light_slots(unsigned features) {
  return (features & kManyPointLights) ? kMaxPointLights : kFewPointLights;
}

// Vertex attribute slots shared by every mesh program.
enum Attribute : unsigned {
  kPosition = 0,
  kNormal = 1,
  kUv = 2,
  kColor = 3,
  kInstanceRow0 = 4,      // model matrix rows 0..2 (affine) in 4..6
  kInstanceColor = 7,     // material colour x object tint
  kInstanceEmissive = 8,  // material emissive (rgb)
};

std::string surface_vertex(unsigned features);
std::string surface_fragment(unsigned features);
std::string shadow_vertex();
std::string shadow_fragment();
std::string sky_vertex();
std::string sky_fragment();
std::string billboard_vertex();
std::string billboard_fragment();
std::string point_sprite_vertex();
std::string point_sprite_fragment();
std::string composite_vertex();
std::string composite_fragment();
std::string layer_clear_fragment();
std::string screen_rect_vertex();
std::string screen_rect_fragment();
// The anti-aliasing pass over a finished view (a texture) onto the screen.
std::string smoothing_vertex();
std::string smoothing_fragment();

}  // namespace rr::render::shaders
