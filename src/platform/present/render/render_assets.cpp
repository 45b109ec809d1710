/*
 * Turns the JSON descriptions of meshes, materials, textures and render textures into asset
 * objects. Each maker first rejects unknown keys, then reads its values through small helpers that
 * check the type and throw SceneError with the key's name on a bad value. Most helpers return a
 * fallback for a missing key, so an empty object is a valid description for all four makers. The
 * makers are registered under their kind names for scenes, and the built-in assets pass through
 * the same makers, so both share one set of defaults and checks.
 */
#include "platform/present/render/render_assets.h"

#include "platform/present/render/mesh_builder.h"
#include "platform/present/render/sign_texture.h"

#include <fmt/format.h>

#include "platform/core/engine.h"
#include "platform/scene/scene_extensions.h"

namespace rr {

namespace {

using nlohmann::json;

// Rejects keys the description does not know, so a typo is not silently ignored.
void check_keys(const json& description, std::initializer_list<const char*> known) {
  // Without this check a list or a number would pass as a description with no keys, since find on
  // a non-object returns end, and the asset would quietly be built from defaults.
  if (!description.is_object()) throw SceneError("must be an object");
  for (auto it = description.begin(); it != description.end(); ++it) {
    bool found = false;
    for (const char* k : known) found = found || it.key() == k;
    if (!found) throw SceneError(fmt::format("unknown key \"{}\"", it.key()));
  }
}

// Whole numbers are accepted too. A key that is present with null is an error, not a request for
// the fallback; the other readers treat null the same way.
float number(const json& d, const char* key, float fallback) {
  auto it = d.find(key);
  if (it == d.end()) return fallback;
  if (!it->is_number()) throw SceneError(fmt::format("\"{}\" must be a number", key));
  return it->get<float>();
}

// Both bounds are allowed values. The test looks at the stored JSON type, so 24.0 is refused where
// 24 passes. The fallback is returned without a range check, so callers must pass one that fits.
int integer(const json& d, const char* key, int fallback, int lowest, int highest) {
  auto it = d.find(key);
  if (it == d.end()) return fallback;
  if (!it->is_number_integer() || it->get<int>() < lowest || it->get<int>() > highest)
    throw SceneError(fmt::format("\"{}\" must be a whole number from {} to {}", key, lowest, highest));
  return it->get<int>();
}

bool flag(const json& d, const char* key, bool fallback) {
  auto it = d.find(key);
  if (it == d.end()) return fallback;
  if (!it->is_boolean()) throw SceneError(fmt::format("\"{}\" must be true or false", key));
  return it->get<bool>();
}

// Requires exactly N numbers; a longer array is an error and is not cut short. It takes the value
// itself, so lists of points can use it for each entry, with the key serving just for the message.
template <int N>
glm::vec<N, float> vector_of(const json& value, const char* key) {
  if (!value.is_array() || value.size() != N)
    throw SceneError(fmt::format("\"{}\" must be an array of {} numbers", key, N));
  glm::vec<N, float> v(0.0f);
  for (int i = 0; i < N; ++i) {
    if (!value[i].is_number()) throw SceneError(fmt::format("\"{}\" must be an array of {} numbers", key, N));
    v[i] = value[i].get<float>();
  }
  return v;
}

template <int N>
glm::vec<N, float> vector(const json& d, const char* key, glm::vec<N, float> fallback) {
  auto it = d.find(key);
  return it == d.end() ? fallback : vector_of<N>(*it, key);
}

// Accepts hex text or an array of three or four numbers, with alpha 1 when none is given. Array
// components are not clamped here, so an emissive colour may go above 1.
glm::vec4 color(const json& d, const char* key, glm::vec4 fallback) {
  auto it = d.find(key);
  if (it == d.end()) return fallback;
  if (it->is_string()) {
    const std::string text = it->get<std::string>();
    unsigned value = 0;
    // Checks every digit before parsing, because stoul would accept a sign, leading spaces or a 0x
    // prefix and would stop quietly at the first bad character. At most eight digits get through,
    // which fit in 32 bits.
    const bool hex = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
                     text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!hex) throw SceneError(fmt::format("\"{}\" must be \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)]", key));
    value = static_cast<unsigned>(std::stoul(text.substr(1), nullptr, 16));
    // Six digits get an opaque alpha appended, so both forms unpack alike: #ff8000 becomes
    // ff8000ff, giving 1, about 0.502, 0 and 1.
    if (text.size() == 7) value = (value << 8) | 0xffu;
    return {((value >> 24) & 0xff) / 255.0f, ((value >> 16) & 0xff) / 255.0f,
            ((value >> 8) & 0xff) / 255.0f, (value & 0xff) / 255.0f};
  }
  if (it->is_array() && it->size() == 3) return {vector_of<3>(*it, key), 1.0f};
  if (it->is_array() && it->size() == 4) return vector_of<4>(*it, key);
  throw SceneError(fmt::format("\"{}\" must be [r, g, b(, a)] or \"#rrggbb(aa)\"", key));
}

std::string text(const json& d, const char* key, std::string fallback) {
  auto it = d.find(key);
  if (it == d.end()) return fallback;
  if (!it->is_string()) throw SceneError(fmt::format("\"{}\" must be a text", key));
  return it->get<std::string>();
}

bool boolean(const json& d, const char* key, bool fallback) {
  auto it = d.find(key);
  if (it == d.end()) return fallback;
  if (!it->is_boolean()) throw SceneError(fmt::format("\"{}\" must be true or false", key));
  return it->get<bool>();
}

// Has no fallback: a missing key fails with the same message as too short a list. The last
// argument describes the points for that message.
std::vector<glm::vec2> points_2d(const json& d, const char* key, std::size_t at_least, const char* what) {
  auto it = d.find(key);
  if (it == d.end() || !it->is_array() || it->size() < at_least)
    throw SceneError(fmt::format("\"{}\" needs at least {} {}", key, at_least, what));
  std::vector<glm::vec2> points;
  for (const json& p : *it) points.push_back(vector_of<2>(p, key));
  return points;
}

render::Image sign_image(const json& d) {
  render::SignStyle style;
  auto bytes = [](const glm::vec4& c, std::uint8_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(std::clamp(c[i], 0.0f, 1.0f) * 255.0f + 0.5f);
  };
  // The colours are written only when the key is present, so the defaults of SignStyle stay in
  // force otherwise. The fallback passed to color is therefore not reached.
  if (d.contains("textColor")) bytes(color(d, "textColor", glm::vec4(1.0f)), style.text);
  if (d.contains("background")) bytes(color(d, "background", glm::vec4(0.0f)), style.background);
  return render::make_sign(text(d, "text", ""), integer(d, "width", 256, 8, 4096), integer(d, "height", 64, 8, 4096), style);
}

}  // namespace

// The accepted keys are those of all shapes together, so a key that belongs to another shape, such
// as tiles on a box, passes and has no effect. A new shape needs its keys added here and its name
// in the error text at the end.
std::shared_ptr<MeshAsset> make_mesh_asset(const std::string& name, const json& d) {
  check_keys(d, {"shape", "size", "radius", "height", "segments", "rings", "ringRadius", "tubeRadius",
                 "sides", "tiles", "points", "width", "vPerMetre", "outline", "profile", "closed",
                 "crease", "rimRadius"});
  auto asset = std::make_shared<MeshAsset>();
  asset->name = name;
  const std::string shape = text(d, "shape", "box");
  // Read before the shape is known, so a value outside 3 to 512 fails even for a box. Torus,
  // roundedBox, tyre and rim read the key again with their own defaults, and roundedBox also with
  // a lower limit of 64.
  const int segments = integer(d, "segments", 24, 3, 512);
  if (shape == "box") {
    asset->data = render::make_box(vector<3>(d, "size", glm::vec3(1.0f)));
  } else if (shape == "cylinder") {
    asset->data = render::make_cylinder(number(d, "radius", 0.5f), number(d, "height", 1.0f), segments);
    // The coarse version has a third of the segments: 24 become 8. The threshold of 12 keeps at
    // least 4 sides; below it the coarse mesh is left unset.
    if (segments >= 12)
      asset->coarse = render::make_cylinder(number(d, "radius", 0.5f), number(d, "height", 1.0f), segments / 3);
  } else if (shape == "sphere") {
    const int rings = integer(d, "rings", 16, 2, 512);
    asset->data = render::make_sphere(number(d, "radius", 0.5f), segments, rings);
    // Both counts must be large enough to divide: 8 rings give 2, the lowest count a description
    // may ask for. The default 24 by 16 sphere gets a coarse 8 by 5 and a middle 12 by 8 version.
    if (segments >= 12 && rings >= 8) {
      asset->coarse = render::make_sphere(number(d, "radius", 0.5f), segments / 3, rings / 3);
      if (segments >= 18 && rings >= 12)
        asset->middle = render::make_sphere(number(d, "radius", 0.5f), segments / 2, rings / 2);
    }
  } else if (shape == "torus") {
    const int ring_segments = integer(d, "segments", 32, 3, 512), sides = integer(d, "sides", 12, 3, 512);
    asset->data = render::make_torus(number(d, "ringRadius", 0.5f), number(d, "tubeRadius", 0.15f), ring_segments, sides);
    if (ring_segments >= 12 && sides >= 8) {
      asset->coarse = render::make_torus(number(d, "ringRadius", 0.5f), number(d, "tubeRadius", 0.15f),
                                         ring_segments / 3, sides / 2);
      // The sides are multiplied before dividing, since 3 / 4 alone would be 0 in whole numbers.
      // The default 32 by 12 torus gets a 16 by 9 middle version beside its 10 by 6 coarse one.
      if (ring_segments >= 24)
        asset->middle = render::make_torus(number(d, "ringRadius", 0.5f), number(d, "tubeRadius", 0.15f),
                                           ring_segments / 2, sides * 3 / 4);
    }
  } else if (shape == "plane") {
    asset->data = render::make_plane(vector<2>(d, "size", glm::vec2(10.0f)), integer(d, "tiles", 1, 1, 1024));
  } else if (shape == "wedge") {
    asset->data = render::make_wedge(vector<3>(d, "size", glm::vec3(1.0f)));
  } else if (shape == "road") {
    auto points = d.find("points");
    // The points are three-dimensional here, so points_2d does not fit and the check for at least
    // two is made in place.
    if (points == d.end() || !points->is_array() || points->size() < 2)
      throw SceneError("a road needs \"points\": at least two [x, y, z] centre-line points");
    std::vector<glm::vec3> centre;
    for (const json& p : *points) centre.push_back(vector_of<3>(p, "points"));
    asset->data = render::make_road_strip(centre, number(d, "width", 7.0f), number(d, "vPerMetre", 0.1f));
  } else if (shape == "roundedBox") {
    asset->data = render::make_rounded_box(vector<3>(d, "size", glm::vec3(1.0f)), number(d, "radius", 0.1f),
                                           integer(d, "segments", 4, 3, 64));
  } else if (shape == "chamferedBox") {
    asset->data = render::make_chamfered_box(vector<3>(d, "size", glm::vec3(1.0f)), number(d, "radius", 0.1f));
  } else if (shape == "extrusion") {
    const std::vector<glm::vec2> outline = points_2d(d, "outline", 3, "[z, y] side-profile points");
    asset->data = render::make_extrusion(outline, number(d, "width", 1.0f), number(d, "crease", 30.0f));
    // Enough points can still yield no triangles; this makes that an error instead of an invisible
    // mesh.
    if (asset->data.triangle_count() == 0) throw SceneError("\"outline\" encloses no area");
  } else if (shape == "lathe") {
    const std::vector<glm::vec2> profile = points_2d(d, "profile", 2, "[radius, height] points");
    asset->data = render::make_lathe(profile, segments, boolean(d, "closed", false), number(d, "crease", 30.0f));
    // The profile is kept whole in the coarse version; only the steps around the axis are reduced.
    if (segments >= 12)
      asset->coarse = render::make_lathe(profile, segments / 3, boolean(d, "closed", false), number(d, "crease", 30.0f));
  } else if (shape == "tyre" || shape == "rim") {
    // The rim radius follows the outer radius unless given: 0.5 leads to 0.3. To match, a tyre and
    // a rim must be described with the same radius, width and rim radius, as each is built by its
    // own call.
    const float radius = number(d, "radius", 0.5f), width = number(d, "width", 0.3f),
                rim_radius = number(d, "rimRadius", radius * 0.6f);
    // make_wheel builds both parts, of which the one named by the shape is kept. Moving it out
    // avoids copying the mesh, and the rest is dropped with the local wheel.
    auto part = [&](int n) {
      render::WheelMeshes wheel = render::make_wheel(radius, width, rim_radius, n);
      return shape == "tyre" ? std::move(wheel.tyre) : std::move(wheel.rim);
    };
    const int around = integer(d, "segments", 20, 3, 512);
    asset->data = part(around);
    if (around >= 12) asset->coarse = part(around / 3);
  } else {
    throw SceneError(fmt::format("unknown shape \"{}\" (box, cylinder, sphere, torus, plane, wedge, road, "
                                 "roundedBox, chamferedBox, extrusion, lathe, tyre, rim)", shape));
  }
  return asset;
}

std::shared_ptr<MaterialAsset> make_material_asset(const std::string& name, const json& d) {
  check_keys(d, {"color", "emissive", "texture", "uvScale", "uvOffset", "worldUv", "vertexColor", "unlit",
                 "doubleSided", "glass", "blend"});
  auto asset = std::make_shared<MaterialAsset>();
  asset->name = name;
  render::Material& m = asset->material;
  m.color = color(d, "color", glm::vec4(1.0f));
  // Colours are read with four components, so the alpha of an emissive colour is accepted and then
  // dropped.
  m.emissive = glm::vec3(color(d, "emissive", glm::vec4(0, 0, 0, 1)));
  // Stores just the name; no lookup happens here, so a misspelt texture name raises no error at
  // this point.
  asset->texture_name = text(d, "texture", "");
  m.uv_scale = vector<2>(d, "uvScale", glm::vec2(1.0f));
  m.uv_offset = vector<2>(d, "uvOffset", glm::vec2(0.0f));
  m.world_uv = flag(d, "worldUv", false);
  m.vertex_color = flag(d, "vertexColor", false);
  m.unlit = flag(d, "unlit", false);
  m.double_sided = flag(d, "doubleSided", false);
  m.glass = flag(d, "glass", false);
  const std::string blend = text(d, "blend", "opaque");
  if (blend == "opaque") m.blend = render::BlendMode::opaque;
  else if (blend == "transparent") m.blend = render::BlendMode::transparent;
  else if (blend == "additive") m.blend = render::BlendMode::additive;
  else throw SceneError(fmt::format("unknown blend \"{}\" (opaque, transparent, additive)", blend));
  return asset;
}

std::shared_ptr<TextureAsset> make_texture_asset(const std::string& name, const json& d) {
  check_keys(d, {"procedural", "size", "seed", "columns", "rows", "color", "text", "width", "height",
                 "textColor", "background"});
  auto asset = std::make_shared<TextureAsset>();
  asset->name = name;
  // A color key wins over procedural and gives a single texel. The early return means the
  // remaining keys are not read, so their values are not checked either.
  if (d.contains("color")) {
    const glm::vec4 c = color(d, "color", glm::vec4(1.0f));
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    asset->image = render::make_solid(byte(c.x), byte(c.y), byte(c.z), byte(c.w));
    return asset;
  }
  const std::string kind = text(d, "procedural", "white");
  const int size = integer(d, "size", 256, 1, 4096);
  // The seed defaults to 1 for each kind, and the size to 256, in place of the defaults declared
  // by the generators. Lane paint made here thus differs in grain from make_named_texture, which
  // uses seed 2. The upper limit of 2 to the power 30 fits in an int.
  const auto seed = static_cast<std::uint32_t>(integer(d, "seed", 1, 0, 1 << 30));
  if (kind == "asphalt") asset->image = render::make_asphalt(size, seed);
  else if (kind == "lane_paint") asset->image = render::make_lane_paint(size, seed);
  else if (kind == "zebra") asset->image = render::make_zebra(size, seed);
  else if (kind == "windows")
    asset->image = render::make_windows(size, integer(d, "columns", 4, 1, 64), integer(d, "rows", 4, 1, 64), seed);
  else if (kind == "white") asset->image = render::make_solid(255, 255, 255);
  else if (kind == "sign") asset->image = sign_image(d);
  else throw SceneError(fmt::format("unknown procedural texture \"{}\" (asphalt, lane_paint, zebra, windows, white, sign)", kind));
  return asset;
}

std::shared_ptr<RenderTextureAsset> make_render_texture_asset(const std::string& name, const json& d) {
  check_keys(d, {"width", "height"});
  auto asset = std::make_shared<RenderTextureAsset>();
  asset->name = name;
  asset->width = integer(d, "width", 256, 1, 8192);
  asset->height = integer(d, "height", 256, 1, 8192);
  return asset;
}

// The strings are the kind names that scene descriptions use. The callbacks receive the engine as
// well, which these makers do not need.
void register_render_asset_kinds() {
  register_asset_kind("mesh", [](const std::string& n, const json& d, Engine&) { return make_mesh_asset(n, d); });
  register_asset_kind("material", [](const std::string& n, const json& d, Engine&) { return make_material_asset(n, d); });
  register_asset_kind("texture", [](const std::string& n, const json& d, Engine&) { return make_texture_asset(n, d); });
  register_asset_kind("render_texture",
                      [](const std::string& n, const json& d, Engine&) { return make_render_texture_asset(n, d); });
}

void add_builtin_render_assets(Engine& engine) {
  AssetRegistry& assets = engine.assets();
  auto add = [&](std::shared_ptr<Asset> asset) {
    // An asset already registered under the name is kept, so a replacement added earlier wins over
    // the built-in one.
    if (!assets.find(asset->name)) assets.add(std::move(asset));
  };
  // Whatever is left out comes from the defaults in make_mesh_asset: Cube is 1 unit on each side
  // and Plane 10 by 10, while Quad is the same shape at 1 by 1.
  const std::pair<const char*, json> meshes[] = {
      {"Cube", {{"shape", "box"}}},           {"Cylinder", {{"shape", "cylinder"}}},
      {"Sphere", {{"shape", "sphere"}}},      {"Torus", {{"shape", "torus"}}},
      {"Plane", {{"shape", "plane"}}},        {"Quad", {{"shape", "plane"}, {"size", {1, 1}}}},
      {"Wedge", {{"shape", "wedge"}}}};
  for (const auto& [name, description] : meshes) add(make_mesh_asset(name, description));
  // The name serves both as the asset's name and as the procedural kind, so each entry must be a
  // kind that make_texture_asset knows.
  for (const char* name : {"asphalt", "lane_paint", "windows", "white"})
    add(make_texture_asset(name, {{"procedural", name}}));
  // An explicit empty object is needed, because a default json value is null and check_keys would
  // throw on it.
  add(make_material_asset("Default", json::object()));
  add(make_material_asset("SkidMarks", {{"color", {0, 0, 0, 1}}, {"vertexColor", true}, {"blend", "transparent"}}));
}

}  // namespace rr
