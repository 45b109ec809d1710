#pragma once
// The level's vehicle effects and scenery effects, added to what the city generator builds: the
// driver figure at the wheel of every bus (seen through the window band of the bus's body),
// the police light bar and siren of a bus, its on-screen switch, chimney smoke on some roofs and
// fountains. Plain JSON builders: no random numbers, so adding them never shifts the city's.
// Units: metres, degrees.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace rr::citygen {

using EffectsJson = nlohmann::ordered_json;

// Into a bus model's "MainBody" (with the "SteeringWheel" not yet added to it): the seated
// driver "Driver" (animator and BikeAnimation), seat, pedals and grips on the wheel. The body
// around him is the bus's style (bus_bodies.h), whose window band he shows through.
// `bus_path` is the model's scene path ("models/Bus0"), `cab_front` the z of the cab's front
// (the windscreen at the driver's eyes).
void add_driver(EffectsJson& body, EffectsJson& steering, const std::string& bus_path, double cab_front);
// The driver's impact probe "EventPoint", just ahead of the front bumper, as the bus's last child.
void add_event_point(EffectsJson& bus, double length);

// A light bar with two red and two blue lamps on the roof (its top at height `roof`), a siren
// and the PoliceLights component (authored off: the camera's first switch turns it on).
void add_police_lights(EffectsJson& bus, const std::string& bus_path, double length, double roof);

// The HUD button that toggles the police lights through the chase camera "MainCamera".
EffectsJson police_lights_button();

// Materials of the pieces above, for the file that holds the bus models.
void add_bus_effect_materials(EffectsJson& assets);

// The time of day: a LightingPreset on the sun `sun_path` with day (as the renderer's defaults),
// dusk and a moonlit night, stepped through by the key L; the level starts at day. The street
// lamps `lamps` (paths of point lights) are off by day and lit at dusk and brighter at night.
EffectsJson time_of_day(const std::string& sun_path, const std::vector<std::string>& lamps = {});

// A street lamp standing at its root, its arm reaching along local +x over the street: a post, an
// arm, a glowing head and under it a point light, authored off (the time of day switches it).
EffectsJson street_lamp(const std::string& name);

// A chimney on a roof at height `roof` with a smoke emitter on top.
EffectsJson chimney(const std::string& name, double x, double roof, double z);
// A fountain: a basin with a pool and a jet, and a looping timeline of bursts (the model
// "models/FountainBurst", see scenery_models).
EffectsJson fountain(const std::string& name, double x, double z);
// Materials of the chimneys and fountains, for the city file.
void add_scenery_materials(EffectsJson& assets);
// Models the scenery copies at run time (the fountain's burst), for the city file's "models".
void add_scenery_models(EffectsJson& models);

}  // namespace rr::citygen
