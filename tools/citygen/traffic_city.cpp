// The traffic city: the level's city at the size "traffic_city" asks for (about a thousand lanes
// of the normal set, so about a thousand cars), with its crossings, lights and dressing, the
// traffic spawner and one camera over a corner, as the level's chase camera over the bus. No
// levels, buses or HUD: the traffic benchmark loads it to see what many cars cost.
#include <utility>

#include "generator.h"
#include "island_dressing.h"
#include "bus_stops.h"
#include "scene_effects.h"
#include "street_furniture.h"
#include "traffic_light_heads.h"

namespace rr::citygen {

std::string Generator::traffic_city_file() {
  Json city = Json::array();
  Generated lanes;
  build_city(city, lanes);

  Json camera = object("MainCamera");
  camera["tag"] = "MainCamera";
  at(camera, 0, 4, -12);
  component(camera, {{"type", "Camera"}, {"fieldOfView", 60}, {"farClipPlane", 1500}});
  city.push_back(std::move(camera));
  Json traffic = object("Traffic");
  component(traffic, {{"type", "TrafficSystem"}, {"intenseTraffic", true}});
  component(traffic, {{"type", "TrafficCarModels"}});
  city.push_back(std::move(traffic));

  Json file;
  file["assets"] = assets();
  add_scenery_materials(file["assets"]);
  add_street_furniture_assets(file["assets"], d_);
  add_light_head_assets(file["assets"]);
  add_bus_stop_assets(file["assets"]);
  add_island_assets(file["assets"], d_);
  Json ignored = Json::array();
  for (int layer = 0; layer < 32; ++layer) ignored.push_back(Json::array({kBarrierLayer, layer}));
  file["settings"]["physics"]["ignore_layer_collisions"] = std::move(ignored);
  file["objects"] = std::move(city);
  add_scenery_models(file["models"]);
  return file.dump(0) + "\n";
}

std::string traffic_city(const json& description) {
  const json& size = need(description, "traffic_city", "city");
  json larger = description;
  larger["grid"]["columns"] = integer(size, "columns", "traffic_city", 2, 20);
  larger["grid"]["rows"] = integer(size, "rows", "traffic_city", 2, 20);
  return Generator(larger).traffic_city_file();
}

}  // namespace rr::citygen
