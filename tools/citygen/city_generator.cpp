// The city and level generator (see city_generator.h and, for its parts, generator.h): reading
// the grid, running the steps in their fixed order and assembling the files.
//
// Crossings, as traffic meets them: a lane starts `lane_end_margin` past one meeting of streets and
// ends `lane_end` before the centre of the next, inside it. A car heads for the next lane's first
// node from 5 m before a lane's end, so straight on it crosses in a line and a right turn is a
// short chord over the crossing's corner (the entry lies 9 m off at 74 degrees, inside the
// successor window). Every block corner also carries a street surface, cut at 45 degrees, for a
// car that slides wide. The stop barriers stand on the stop line `stop_line` before the centre,
// the light heads just behind it on the near kerb, and every meeting of three or four streets has
// lights; the grid's corners, where the two ways on never meet, have none.
#include "city_generator.h"

#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "generator.h"
#include "scene_effects.h"
#include "street_furniture.h"
#include "traffic_light_heads.h"
#include "bus_stops.h"
#include "island_dressing.h"
#include "island_landmarks.h"
#include "passengers.h"

namespace rr::citygen {

Generator::Generator(const json& d) : d_(d), rng_(static_cast<uint64_t>(number(d, "seed", "city"))) {
  const json& grid = need(d, "grid", "city");
  columns_ = integer(grid, "columns", "grid", 2, 20);
  rows_ = integer(grid, "rows", "grid", 2, 20);
  pitch_ = number(grid, "pitch", "grid");
  street_ = number(grid, "street_width", "grid");
  lane_offset_ = number(grid, "lane_offset", "grid");
  margin_ = number(grid, "lane_end_margin", "grid");
  lane_end_ = number(grid, "lane_end", "grid");
  stop_line_ = number(grid, "stop_line", "grid");
  corner_fill_ = number(grid, "corner_fill", "grid");
  if (pitch_ < 4 * margin_ || street_ < 2 * lane_offset_ + 3)
    throw std::runtime_error("grid: the pitch must leave room for lanes between crossings and the street for two lanes");
  if (!(lane_end_ > lane_offset_ && lane_end_ < street_ / 2 + 1))
    throw std::runtime_error("grid.lane_end: a lane ends inside the crossing, past its own lane's width");
  if (!(stop_line_ >= street_ / 2 && stop_line_ < margin_))
    throw std::runtime_error("grid.stop_line: the stop line lies before the crossing, nearer than a lane's start");
  if (!(corner_fill_ >= 0 && corner_fill_ < number(need(d, "buildings", "city"), "margin", "buildings")))
    throw std::runtime_error("grid.corner_fill: the corner surface must end before the buildings");
}

void Generator::build_city(Json& city, Generated& out) {
  build_ground_and_streets(city);
  build_blocks(city);
  build_crossings(city);
  build_street_lamps(city);
  for (Json& o : street_furniture(d_)) city.push_back(std::move(o));
  build_lanes(city, out);
}

Generated Generator::run() {
  Generated out;
  Json city = Json::array();
  build_city(city, out);
  Json level_objects = Json::array();
  Json paths;
  build_transport_levels(level_objects, paths, out);
  build_ring_mode(level_objects, paths);
  build_island(level_objects);
  build_buses_camera_and_hud(level_objects);

  // The assets go with the included files: their objects are read first and already use them.
  // The bus models live in a file of their own, which the menu's garage includes as well.
  Json buses_file;
  buses_file["assets"] = bus_assets();
  Json dust = object("WheelDust");
  component(dust, {{"type", "ParticleEmitter"}, {"emitting", false}, {"rate", 40},
                   {"startColor", Json::array({0.7, 0.7, 0.7, 0.8})}, {"lifetime", 0.8}, {"startSpeed", 1.2},
                   {"spread", 40}, {"startSize", 0.4}, {"endSize", 1.2}});
  Json models = Json::array({std::move(dust)});
  for (Json& bus : bus_models_) models.push_back(std::move(bus));
  buses_file["models"] = std::move(models);
  Json city_file;
  city_file["assets"] = assets();
  add_scenery_materials(city_file["assets"]);
  add_street_furniture_assets(city_file["assets"], d_);
  add_light_head_assets(city_file["assets"]);
  add_bus_stop_assets(city_file["assets"]);
  add_passenger_assets(city_file["assets"]);
  add_island_assets(city_file["assets"], d_);
  add_island_landmark_assets(city_file["assets"]);
  city_file["objects"] = std::move(city);
  add_scenery_models(city_file["models"]);
  Json level_file;
  level_file["include"] = Json::array({"buses.json", "level_city.json"});
  level_file["settings"]["app"]["target_frame_rate"] = 60;
  level_file["settings"]["ui"]["referenceResolution"] = Json::array({1920, 1080});
  level_file["settings"]["ui"]["match"] = 0.5;
  // The traffic's barrier layer collides with nothing: the bus and the cars pass a standing
  // barrier, while the cars' probes (casts) still see it.
  Json ignored = Json::array();
  for (int layer = 0; layer < 32; ++layer) ignored.push_back(Json::array({kBarrierLayer, layer}));
  level_file["settings"]["physics"]["ignore_layer_collisions"] = std::move(ignored);
  level_file["objects"] = std::move(level_objects);
  out.files.emplace_back("level.json", level_file.dump(1) + "\n");
  out.files.emplace_back("buses.json", buses_file.dump(1) + "\n");
  out.files.emplace_back("level_city.json", city_file.dump(0) + "\n");
  out.files.emplace_back("level_paths.json", paths.dump(1) + "\n");
  if (d_.contains("traffic_city")) out.files.emplace_back("traffic_city.json", traffic_city(d_));
  return out;
}

Json Generator::assets() const {
  Json a;
  auto material = [&](const std::string& name, Json m) { a["material"][name] = std::move(m); };
  material("Grass", {{"color", "#5f9448"}});
  material("Sand", {{"color", "#e2cf96"}});
  material("Asphalt", {{"color", "#3a3c40"}});
  material("Road", {{"texture", "lane_paint"}, {"uvScale", Json::array({1, 1})}});
  material("Concrete", {{"color", "#b0aca4"}});
  material("Rock", {{"color", "#7a746a"}});
  material("Water", {{"color", Json::array({0.2, 0.45, 0.75, 0.7})}, {"blend", "transparent"}});
  material("RingGold", {{"color", "#f0c020"}, {"emissive", Json::array({0.2, 0.14, 0.0})}});
  material("MarkerRed", {{"color", "#f04040"}, {"emissive", Json::array({0.3, 0.05, 0.05})}});
  material("BeaconGreen", {{"color", Json::array({0.35, 1.0, 0.5, 0.45})}, {"unlit", true}, {"blend", "transparent"}});
  material("BeaconRed", {{"color", Json::array({1.0, 0.35, 0.3, 0.45})}, {"unlit", true}, {"blend", "transparent"}});
  material("DropZone", {{"color", Json::array({0.95, 0.3, 0.3, 0.55})}, {"blend", "transparent"}});
  material("Bark", {{"color", "#6b4a2c"}});
  material("Leaves", {{"color", "#2f7d32"}});
  material("LightGreen", {{"color", "#20ff40"}, {"emissive", Json::array({0.1, 0.9, 0.2})}});
  material("LightAmber", {{"color", "#ffb020"}, {"emissive", Json::array({0.8, 0.5, 0.05})}});
  material("LightRed", {{"color", "#ff2020"}, {"emissive", Json::array({0.9, 0.1, 0.1})}});
  for (int k = 0; k < facade_count_; ++k)
    material(fmt::format("Facade{}", k), {{"color", facade_colors_.at(static_cast<size_t>(k))},
                                          {"texture", "windows"},
                                          {"worldUv", true},
                                          {"uvScale", Json::array({0.0833, 0.0833})}});
  for (int j = 0; j <= rows_; ++j)
    a["mesh"][fmt::format("StreetRow{}", j)] = {
        {"shape", "road"},
        {"points", Json::array({vec3(-street_ / 2, 0.11, j * pitch_), vec3(width() + street_ / 2, 0.11, j * pitch_)})},
        {"width", street_},
        {"vPerMetre", 0.1}};
  // Column pieces are drawn in their slab's frame (scaled by the slab): a unit strip along z.
  a["mesh"]["StreetColumn"] = {{"shape", "plane"}, {"size", Json::array({1, 1})}};
  a["mesh"]["Ring"] = {{"shape", "torus"}, {"ringRadius", 3.0}, {"tubeRadius", 0.3}, {"segments", 40}};
  return a;
}

Generated generate(const json& description) { return Generator(description).run(); }

}  // namespace rr::citygen
