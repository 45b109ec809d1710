#include "traffic_light_heads.h"

#include <cmath>

#include "grid_math.h"
#include "scene_json/scene_json.h"

namespace rr::citygen {

using namespace scene_json;

namespace {

// The housing sits on the post's top (2.8 m in the crossing's frame).
constexpr double kHousingCentre = 3.45;
constexpr double kLampSpacing = 0.38;
constexpr double kHousingDepth = 0.3;

double lamp_height(Lamp lamp) {
  return kHousingCentre + (lamp == Lamp::red ? kLampSpacing : lamp == Lamp::amber ? 0.0 : -kLampSpacing);
}
const char* lit_material(Lamp lamp) {
  return lamp == Lamp::red ? "LampRedLit" : lamp == Lamp::amber ? "LampAmberLit" : "LampGreenLit";
}

// A lens: a flattened sphere on the housing's face toward the arriving traffic (against dir).
LightJson lens(const std::string& name, double x, double z, double dir_x, double dir_z, double height,
               double out, double size, const std::string& material) {
  LightJson o = shape(name, x - dir_x * out, height, z - dir_z * out, size, size, 0.1, "LampDome", material, false);
  turned(o, 0, yaw_of(V2{dir_x, dir_z}));
  return o;
}

}  // namespace

Lamp lamp_for_digit(int digit) { return digit == 3 ? Lamp::green : digit == 2 ? Lamp::amber : Lamp::red; }

LightJson light_head(const std::string& name, double x, double z, double dir_x, double dir_z) {
  LightJson head = node(name, 0, 0, 0);
  LightJson housing = shape("Housing", x, kHousingCentre, z, 1, 1, 1, "LightHousingShape", "LightHousing", false);
  turned(housing, 0, yaw_of(V2{dir_x, dir_z}));
  child(head, std::move(housing));
  for (const Lamp lamp : {Lamp::red, Lamp::amber, Lamp::green})
    child(head, lens(lamp == Lamp::red ? "LensRed" : lamp == Lamp::amber ? "LensAmber" : "LensGreen", x, z, dir_x,
                   dir_z, lamp_height(lamp), kHousingDepth / 2, 0.26, "LensDark"));
  return head;
}

LightJson lit_lamp(const std::string& name, double x, double z, double dir_x, double dir_z, Lamp lamp) {
  return lens(name, x, z, dir_x, dir_z, lamp_height(lamp), kHousingDepth / 2 + 0.01, 0.28, lit_material(lamp));
}

void add_light_head_assets(LightJson& assets) {
  assets["mesh"]["LightHousingShape"] = {{"shape", "chamferedBox"},
                                    {"size", vec3(0.44, 1.22, kHousingDepth)},
                                    {"radius", 0.05}};
  // Small and many: a coarse dome is round enough for a lens.
  assets["mesh"]["LampDome"] = {{"shape", "sphere"}, {"segments", 10}, {"rings", 6}};
  LightJson& m = assets["material"];
  m["LightHousing"] = {{"color", "#23262a"}};
  m["LensDark"] = {{"color", "#15171a"}};
  // Lit lamps ignore the sun and the dusk: a lit signal reads at any time of day.
  m["LampRedLit"] = {{"color", "#ff2a1a"}, {"unlit", true}};
  m["LampAmberLit"] = {{"color", "#ffb21e"}, {"unlit", true}};
  m["LampGreenLit"] = {{"color", "#30ff6a"}, {"unlit", true}};
}

}  // namespace rr::citygen
