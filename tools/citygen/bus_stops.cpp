/*
 * Assembles a shelter from scaled basic shapes around a root on the ground, with local x running
 * across the pavement and z along the street. Positions derive from the depth and length
 * constants, so the pad, posts and glass follow when those change. The shapes name their meshes
 * and materials as strings, and add_bus_stop_assets has to supply the shelter's own ones to the
 * file that holds the shelter.
 */
#include "bus_stops.h"

#include "scene_json/scene_json.h"

namespace rr::citygen {

using namespace scene_json;

namespace {
constexpr double kPadTop = 0.25;  // as high as the pavement
constexpr double kRoof = 2.55;
constexpr double kLength = 4.0;   // along the street
constexpr double kDepth = 1.6;
}  // namespace

// For a street 8 m wide this gives 4 + 0.6 + 0.8 = 5.4 m. The pad reaches 1.4 m from the root, so
// its front edge meets the street's edge at 4 m.
double shelter_offset(double street_width) { return street_width / 2 + 0.6 + kDepth / 2; }

StopJson bus_shelter(const std::string& name, const std::string& sign) {
  StopJson s = node(name, 0, 0, 0);
  const double back = kDepth / 2;
  child(s, shape("Pad", 0, kPadTop / 2, 0, kDepth + 1.2, kPadTop, kLength + 2.4, "Cube", "Pavement", false));
  StopJson roof = shape("Roof", -0.1, kPadTop + kRoof, 0, kDepth + 0.5, 0.14, kLength + 0.3, "ShelterRoof",
                        "ShelterFrame");
  child(s, std::move(roof));
  for (const double z : {-kLength / 2, kLength / 2})
    for (const double x : {-back, back})
      child(s, shape(x < 0 ? (z < 0 ? "PostFrontA" : "PostFrontB") : (z < 0 ? "PostBackA" : "PostBackB"), x,
                   kPadTop + kRoof / 2, z, 0.09, kRoof, 0.09, "Cube", "ShelterFrame", false));
  // The pane is centred 1.3 m above the pad and 2 m high, so it spans 0.3 m to 2.3 m and leaves a
  // gap below and under the roof.
  child(s, shape("BackGlass", back, kPadTop + 1.3, 0, 0.04, 2.0, kLength - 0.1, "Cube", "ShelterGlass", false));
  for (const double z : {-kLength / 2, kLength / 2})
    child(s, shape(z < 0 ? "EndGlassA" : "EndGlassB", 0.15, kPadTop + 1.3, z, kDepth - 0.35, 2.0, 0.04, "Cube",
                 "ShelterGlass", false));
  StopJson seat = shape("Seat", back - 0.35, kPadTop, 0.3, 1, 1, 1, "Bench", "BenchWood", false);
  turned(seat, 0, -90);  // its back against the glass, facing the street
  child(s, std::move(seat));
  // The sign on its own post at the shelter's front end, its plate across the pavement so that
  // a driver coming along the street reads it.
  const double sign_z = kLength / 2 + 0.8;
  // At z = 2.8 the post stands beyond the roof but still on the pad, which ends at 3.2.
  child(s, shape("SignPost", -back - 0.2, kPadTop + 1.5, sign_z, 0.08, 3.0, 0.08, "Cylinder", "ShelterFrame", false));
  // Any `sign` other than "Drop" gets the pick-up plate.
  child(s, shape("Sign", -back - 0.2, kPadTop + 2.65, sign_z, 0.9, 0.6, 0.05, "Cube",
               sign == "Drop" ? "StopSignDrop" : "StopSignPick", false));
  return s;
}

void add_bus_stop_assets(StopJson& assets) {
  assets["mesh"]["ShelterRoof"] = {{"shape", "chamferedBox"}, {"size", vec3(1, 1, 1)}, {"radius", 0.2}};
  StopJson& m = assets["material"];
  m["ShelterFrame"] = {{"color", "#3d4f63"}};
  m["ShelterGlass"] = {{"color", StopJson::array({0.7, 0.85, 0.95, 0.35})}, {"blend", "transparent"}, {"glass", true}};
  m["StopSignPick"] = {{"texture", "StopSignPickText"}};
  m["StopSignDrop"] = {{"texture", "StopSignDropText"}};
  StopJson& t = assets["texture"];  // (after the materials: adding a kind moves the others)
  t["StopSignPickText"] = {{"procedural", "sign"}, {"text", "BUS|STOP"}, {"width", 128}, {"height", 96},
                           {"textColor", "#ffffff"}, {"background", "#1d6f3a"}};
  t["StopSignDropText"] = {{"procedural", "sign"}, {"text", "BUS|STOP"}, {"width", 128}, {"height", 96},
                           {"textColor", "#ffffff"}, {"background", "#1d4f9f"}};
}

}  // namespace rr::citygen
