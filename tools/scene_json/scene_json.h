#pragma once
// Small builders for the scene files the generators write (objects, transforms, mesh
// renderers), shared by the generators so that every file reads alike. Numbers are rounded to
// three decimals, which keeps the files readable and byte-stable across compilers.
// Units: metres, degrees.
#include <cmath>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace rr::scene_json {

using Json = nlohmann::ordered_json;

inline double round3(double v) {
  const double r = std::round(v * 1000.0) / 1000.0;
  return r == 0.0 ? 0.0 : r;  // no "-0.0"
}

inline Json v3(double x, double y, double z) { return Json::array({round3(x), round3(y), round3(z)}); }

// An object named `name` at a local position.
inline Json node(const std::string& name, double x, double y, double z) {
  Json o;
  o["name"] = name;
  o["position"] = v3(x, y, z);
  return o;
}

inline Json& rotate(Json& o, double pitch, double yaw, double roll = 0.0) {
  o["rotation"] = v3(pitch, yaw, roll);
  return o;
}

// A drawn part: an object at a position, scaled, with one mesh renderer.
inline Json shape(const std::string& name, double x, double y, double z, double sx, double sy, double sz,
                  const std::string& mesh, const std::string& material, bool shadows = true) {
  Json o = node(name, x, y, z);
  if (sx != 1.0 || sy != 1.0 || sz != 1.0) o["scale"] = v3(sx, sy, sz);
  Json c = {{"type", "MeshRenderer"}, {"mesh", mesh}, {"material", material}};
  if (!shadows) c["castShadows"] = false;
  o["components"].push_back(std::move(c));
  return o;
}

// Adds `c` as the last child of `parent` and returns it there.
inline Json& add(Json& parent, Json c) {
  parent["children"].push_back(std::move(c));
  return parent["children"].back();
}

}  // namespace rr::scene_json
