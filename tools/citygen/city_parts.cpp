// Solid boxes, ramps and rings, the pieces the city, the park and the levels are built of.
#include "city_parts.h"

#include <cmath>

namespace rr::citygen {

// A solid box: scaled unit cube with a collider, tagged for the ground effects when it is driven on.
Json solid_box(const std::string& name, V2 centre, double bottom, double sx, double sy, double sz, double yaw,
               const std::string& material, const std::string& tag) {
  Json o = object(name);
  if (!tag.empty()) o["tag"] = tag;
  at(o, centre.x, bottom + sy / 2, centre.z);
  if (yaw != 0) turned(o, 0, yaw);
  scaled(o, sx, sy, sz);
  component(o, mesh("Cube", material));
  component(o, box_collider());
  return o;
}
// A ramp: a tilted slab rising along its heading from the ground to `height` over `run` metres.
Json ramp(const std::string& name, V2 foot, double yaw, double run, double height, double width) {
  const double slope = deg(std::atan2(height, run));
  const double slab = std::sqrt(run * run + height * height);
  const V2 middle = foot + forward_of(yaw) * (run / 2);
  Json o = object(name);
  o["tag"] = "street";
  at(o, middle.x, height / 2 - 0.2, middle.z);
  turned(o, -slope, yaw);
  scaled(o, width, 0.4, slab);
  component(o, mesh("Cube", "Concrete"));
  component(o, box_collider());
  return o;
}
Json ring_object(const std::string& name, V2 p, double height, double yaw) {
  Json o = object(name);
  o["tag"] = "Rings";
  at(o, p.x, height, p.z);
  turned(o, 90, yaw);
  component(o, mesh("Ring", "RingGold"));
  Json trigger;
  trigger["type"] = "SphereCollider";
  trigger["isTrigger"] = true;
  trigger["radius"] = 2.6;
  component(o, trigger);
  Json off;
  off["type"] = "RingSwitchOff";
  component(o, off);
  return o;
}

}  // namespace rr::citygen
