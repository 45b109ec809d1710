#include "passengers.h"

#include <array>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "scene_json/scene_json.h"

namespace rr::citygen {

using namespace scene_json;

namespace {

constexpr double kPadTop = 0.25;  // the shelter's pad, as high as the pavement

// Where the figures stand on the shelter's pad, in its frame, and which way they look: most
// toward the street, some up the street, where the bus comes from (local -z).
struct Spot {
  double x, z, yaw;
};
constexpr std::array<Spot, 4> kSpots{{{-0.55, -1.15, -125}, {-0.95, 0.15, -95}, {-0.45, 1.2, -75}, {-1.1, -0.55, -150}}};

constexpr std::array<const char*, 10> kShirts{"#c23b2e", "#2f7fc1", "#e8b820", "#2e9a55", "#7d4a9e",
                                             "#e07a26", "#e9edf0", "#3b4c5e", "#c9567a", "#1d8f84"};
constexpr std::array<const char*, 6> kTrousers{"#26323f", "#3b4656", "#5a4134", "#1c2430", "#77808a", "#2f3c52"};
constexpr std::array<const char*, 5> kSkins{"#f0c48c", "#dfa96e", "#c4874a", "#8f5a30", "#f6d7b2"};
constexpr std::array<const char*, 6> kHair{"#2b1d10", "#4a3422", "#161616", "#9c5430", "#cfae7a", "#707070"};

template <size_t N>
const char* pick(const std::array<const char*, N>& from, int n) {
  return from[static_cast<size_t>(n) % N];
}

Json tinted(Json o, const char* tint) {
  o["components"].back()["tint"] = tint;
  return o;
}

// One figure, about 1.7 m tall, its feet at its root, looking along +z: the front silhouettes of
// the legs and of the body with its arms (extrusions turned to face forward), a head and hair.
Json figure(const std::string& name, const Spot& spot, int n) {
  Json person = node(name, spot.x, kPadTop, spot.z);
  turned(person, 0, spot.yaw);
  const double size = 0.94 + 0.03 * (n % 4);
  if (size != 1.0) scaled(person, size, size, size);
  for (const auto& [part, mesh_name, tint] : {std::tuple{"Legs", "PersonLegs", pick(kTrousers, n * 5 + 1)},
                                              std::tuple{"Body", "PersonTorso", pick(kShirts, n * 7 + 3)}}) {
    Json piece = tinted(shape(part, 0, 0, 0, 1, 1, 1, mesh_name, "PersonCloth"), tint);
    turned(piece, 0, 90);
    child(person, std::move(piece));
  }
  child(person, tinted(shape("Head", 0, 1.625, 0.01, 0.2, 0.24, 0.22, "PersonHead", "PersonSkin", false),
                       pick(kSkins, n * 3 + 2)));
  child(person, tinted(shape("Hair", 0, 1.7, -0.012, 0.215, 0.14, 0.235, "PersonHead", "PersonSkin", false),
                       pick(kHair, n * 11 + 4)));
  return person;
}

}  // namespace

int passengers_at(int entry) { return 2 + entry % 3; }

PeopleJson stop_passengers(const std::string& cue_path, bool boarding, int count, int look) {
  Json people = node("Passengers", 0, 0, 0);
  component(people, {{"type", "StopPassengers"}, {"boarding", boarding}, {"cue", cue_path}});
  for (int k = 0; k < count && k < static_cast<int>(kSpots.size()); ++k) {
    Json person = figure(fmt::format("Person{}", k), kSpots[static_cast<size_t>(k)], look * 4 + k);
    if (!boarding) person["active"] = false;  // in the bus until the drop
    child(people, std::move(person));
  }
  return people;
}

PeopleJson roof_luggage(const std::string& name, double bottom, double z) {
  Json load = node(name, 0, bottom, z);
  child(load, shape("CaseLarge", -0.45, 0.3, 0.1, 0.85, 0.6, 1.1, "Cube", "Crate"));
  Json small = shape("CaseSmall", 0.5, 0.25, -0.15, 0.7, 0.5, 0.85, "Cube", "Stripe");
  turned(small, 0, 14);
  child(load, std::move(small));
  Json bag = shape("Bag", 0.05, 0.78, 0.2, 0.4, 0.9, 0.4, "Cylinder", "Rack");
  turned(bag, 0, 0, 90);  // lying across the rack
  child(load, std::move(bag));
  load["active"] = false;
  return load;
}

void add_passenger_assets(PeopleJson& assets) {
  Json& mesh = assets["mesh"];
  // Front silhouettes (across, up): the legs with a gap between them, and the body with the arms
  // hanging beside it; their depth is the extrusion's width.
  Json legs = Json::array();
  for (const auto& [x, y] : {std::pair{-0.17, 0.0}, {-0.03, 0.0}, {-0.02, 0.68}, {0.02, 0.68}, {0.03, 0.0},
                             {0.17, 0.0}, {0.185, 0.92}, {-0.185, 0.92}})
    legs.push_back(vec2(x, y));
  mesh["PersonLegs"] = {{"shape", "extrusion"}, {"outline", std::move(legs)}, {"width", 0.2}};
  Json body = Json::array();
  for (const auto& [x, y] : {std::pair{-0.185, 0.86}, {0.185, 0.86}, {0.195, 1.26}, {0.215, 0.9}, {0.3, 0.9},
                             {0.29, 1.36}, {0.225, 1.45}, {0.07, 1.5}, {-0.07, 1.5}, {-0.225, 1.45},
                             {-0.29, 1.36}, {-0.3, 0.9}, {-0.215, 0.9}, {-0.195, 1.26}})
    body.push_back(vec2(x, y));
  mesh["PersonTorso"] = {{"shape", "extrusion"}, {"outline", std::move(body)}, {"width", 0.24}};
  mesh["PersonHead"] = {{"shape", "sphere"}, {"segments", 10}, {"rings", 6}};
  // White, so each figure's tint is its colour; one material each for every figure's clothes and
  // skin keeps all the passengers in a handful of draws.
  Json& m = assets["material"];
  m["PersonCloth"] = {{"color", "#ffffff"}};
  m["PersonSkin"] = {{"color", "#ffffff"}};
}

}  // namespace rr::citygen
