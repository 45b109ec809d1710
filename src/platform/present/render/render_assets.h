#pragma once
// Named render assets that scene files and code refer to: meshes, materials, textures and
// render textures. Each holds its description on the CPU; the presentation system makes the
// renderer's objects from it on first use, so assets load the same with and without a window.
//
// Scene-file forms ("assets": {kind: {name: description}}), every key optional:
//   "mesh":           {"shape": "box"|"cylinder"|"sphere"|"torus"|"plane"|"wedge"|"road",
//                      "size": [x, y, z], "radius", "height", "segments", "rings",
//                      "ringRadius", "tubeRadius", "sides", "tiles",
//                      "points": [[x, y, z], ...], "width", "vPerMetre"}        (road: points, width)
//                     toolkit shapes (mesh_builder.h): "roundedBox"/"chamferedBox" (size, radius,
//                     segments), "extrusion" ("outline": [[z, y], ...], width, "crease"),
//                     "lathe" ("profile": [[radius, y], ...], segments, "closed", "crease"),
//                     "tyre"/"rim" (radius, width, "rimRadius", segments)
//   "material":       {"color": [r, g, b, a] | "#rrggbb(aa)", "emissive": [r, g, b],
//                      "texture": name, "uvScale": [u, v], "worldUv", "vertexColor", "unlit",
//                      "doubleSided", "blend": "opaque"|"transparent"|"additive"}
//   "texture":        {"procedural": "asphalt"|"lane_paint"|"zebra"|"windows"|"white", "size", "seed",
//                      "columns", "rows"} or {"color": [r, g, b, a]} or {"procedural": "sign",
//                      "text" ('|' breaks the line), "width", "height", "textColor", "background"}
//   "render_texture": {"width": 256, "height": 256}
// Built in without any file: meshes "Cube", "Cylinder", "Sphere", "Torus", "Plane" (10 m),
// "Quad" (1 m plane), "Wedge"; textures "asphalt", "lane_paint", "windows", "white"; materials
// "Default" (white) and "SkidMarks" (black, vertex alpha). A bad description is a SceneError
// naming the key and what was expected.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/handle.h"
#include "platform/present/render/mesh_data.h"
#include "platform/present/render/procedural_textures.h"
#include "platform/present/render/render_types.h"

namespace rr {

class Engine;

// Each asset remembers the renderer object made from it and which renderer made it.
struct MeshAsset : Asset {
  render::MeshData data;
  // A stand-in with fewer triangles for when the mesh is small on screen (empty: none), and
  // for dense meshes one between the two, drawn below kMiddleBelowPixels (the bounds'
  // diameter; a sphere's own is 0.58 of it), where the whole mesh's triangles get to a few
  // pixels each.
  render::MeshData coarse, middle;
  render::MeshId handle, coarse_handle, middle_handle;
  static constexpr float kMiddleBelowPixels = 80.0f;
  // Objects drawing it are left out where their bounds span fewer pixels than this (0: only the
  // renderer's own limit): parts that a bigger body around them hides when far, such as wheels.
  float hidden_below_pixels = 0.0f;
  const void* handle_owner = nullptr;
};

struct TextureAsset : Asset {
  render::Image image;
  render::TextureId handle;
  const void* handle_owner = nullptr;
};

struct RenderTextureAsset : Asset {
  int width = 256;
  int height = 256;
  render::RenderTextureId handle;
  const void* handle_owner = nullptr;
};

struct MaterialAsset : Asset {
  render::Material material;  // its texture handle is filled in by the presentation
  std::string texture_name;   // empty: untextured
  render::MaterialId handle;
  const void* handle_owner = nullptr;
  bool reported_missing_texture = false;
  std::uint64_t pushed_in_frame = 0;  // the presentation pushes it once per frame
};

std::shared_ptr<MeshAsset> make_mesh_asset(const std::string& name, const nlohmann::json& description);
std::shared_ptr<MaterialAsset> make_material_asset(const std::string& name, const nlohmann::json& description);
std::shared_ptr<TextureAsset> make_texture_asset(const std::string& name, const nlohmann::json& description);
std::shared_ptr<RenderTextureAsset> make_render_texture_asset(const std::string& name,
                                                              const nlohmann::json& description);

// Registers the four asset kinds with the scene loader (idempotent).
void register_render_asset_kinds();
// Adds the built-in meshes, textures and materials to the engine's assets (keeps any already
// there under those names, so a scene may replace them).
void add_builtin_render_assets(Engine& engine);

}  // namespace rr
