#pragma once
// Small builders for the scene files the generators write (objects, transforms, components, mesh
// renderers, colliders, UI bindings), shared by the generators so that every file reads alike.
// Numbers are rounded to three decimals, which keeps the files readable and byte-stable across
// compilers. Units: metres, degrees.
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace rr::scene_json {

using Json = nlohmann::ordered_json;

// Three decimals, no negative zero: stable text on every machine.
inline double round3(double v) {
  const double r = std::round(v * 1000.0) / 1000.0;
  return r == 0.0 ? 0.0 : r;  // no "-0.0"
}

inline Json vec3(double x, double y, double z) { return Json::array({round3(x), round3(y), round3(z)}); }
inline Json vec2(double x, double y) { return Json::array({round3(x), round3(y)}); }

// An object named `name`; its components and children, when given, and "active": false for an
// object that starts switched off.
inline Json object(std::string_view name, Json components = Json::array(), Json children = Json::array(),
                   bool active = true) {
  Json o;
  o["name"] = name;
  if (!active) o["active"] = false;
  if (!components.empty()) o["components"] = std::move(components);
  if (!children.empty()) o["children"] = std::move(children);
  return o;
}

// Transform of an object, local to its parent.
inline Json& at(Json& o, double x, double y, double z) {
  o["position"] = vec3(x, y, z);
  return o;
}
inline Json& turned(Json& o, double pitch, double yaw, double roll = 0.0) {
  o["rotation"] = vec3(pitch, yaw, roll);
  return o;
}
inline Json& scaled(Json& o, double x, double y, double z) {
  o["scale"] = vec3(x, y, z);
  return o;
}

// Adds `c` as the last component of `o` and returns it there.
inline Json& component(Json& o, Json c) {
  o["components"].push_back(std::move(c));
  return o["components"].back();
}
// Adds `c` as the last child of `parent` and returns it there.
inline Json& child(Json& parent, Json c) {
  parent["children"].push_back(std::move(c));
  return parent["children"].back();
}

inline Json mesh(const std::string& mesh_name, const std::string& material, bool shadows = true) {
  Json c;
  c["type"] = "MeshRenderer";
  c["mesh"] = mesh_name;
  c["material"] = material;
  if (!shadows) c["castShadows"] = false;
  return c;
}
inline Json box_collider(bool trigger = false) {
  Json c;
  c["type"] = "BoxCollider";
  if (trigger) c["isTrigger"] = true;
  return c;
}

// A UI event binding: call `operation` (with `argument`, when given) on the component `type` of
// the object at `target`; without a component type, on the object itself.
inline Json binding(std::string_view target, std::string_view type, std::string_view operation,
                    std::string_view argument = "") {
  Json b;
  b["target"] = target;
  if (!type.empty()) b["component"] = type;
  b["operation"] = operation;
  if (!argument.empty()) b["argument"] = argument;
  return b;
}

// An object named `name` at a local position.
inline Json node(const std::string& name, double x, double y, double z) {
  Json o = object(name);
  at(o, x, y, z);
  return o;
}

// A drawn part: an object at a position, scaled, with one mesh renderer.
inline Json shape(const std::string& name, double x, double y, double z, double sx, double sy, double sz,
                  const std::string& mesh_name, const std::string& material, bool shadows = true) {
  Json o = node(name, x, y, z);
  if (sx != 1.0 || sy != 1.0 || sz != 1.0) scaled(o, sx, sy, sz);
  component(o, mesh(mesh_name, material, shadows));
  return o;
}

}  // namespace rr::scene_json
