#include "traffic/traffic_system.h"

#include <functional>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "traffic/traffic_car.h"
#include "traffic/waypoints.h"

namespace rr {
namespace {

void collect_named(GameObject& at, std::string_view name, std::vector<GameObject*>& out) {
  if (!at.active_in_hierarchy()) return;
  if (at.name == name) out.push_back(&at);
  for (GameObject* child : at.children()) collect_named(*child, name, out);
}

std::vector<GameObject*> find_all_active(Engine& engine, std::string_view name) {
  std::vector<GameObject*> out;
  for (GameObject* root : engine.roots()) collect_named(*root, name, out);
  return out;
}

GameObject* direct_child(const GameObject& parent, std::string_view name) {
  for (GameObject* child : parent.children())
    if (child->name == name) return child;
  return nullptr;
}

}  // namespace

void TrafficSystem::on_create() {
  if (engine().find("RoadMark") && engine().find("RoadMarkRev")) InverseCarDirection(true);
}

void TrafficSystem::on_start() { LoadCars(intenseTraffic); }

void TrafficSystem::InverseCarDirection(bool actualside) {
  // Both lists first: switching a child off must not hide a marking object from the second search.
  const std::vector<GameObject*> normal = find_all_active(engine(), "Road-Mark");
  const std::vector<GameObject*> reversed = find_all_active(engine(), "Road-Mark-Rev");
  for (GameObject* mark : normal) {
    if (GameObject* child = direct_child(*mark, "RoadMark"))
      child->set_active(actualside);
    else
      log::error("traffic: {} has no child \"RoadMark\"; left as it is", mark->path());
  }
  for (GameObject* mark : reversed) {
    if (GameObject* child = direct_child(*mark, "RoadMarkRev"))
      child->set_active(!actualside);
    else
      log::error("traffic: {} has no child \"RoadMarkRev\"; left as it is", mark->path());
  }
}

void TrafficSystem::LoadCars(bool intense) {
  if (IaCars.empty()) {
    log::error("traffic: {} has no car models in IaCars; no traffic spawned", object().path());
    return;
  }
  if (GameObject* old = engine().find("CarContainer")) engine().destroy_immediate(*old);
  GameObject& container = engine().create_object("CarContainer");

  const int model_count = int(IaCars.size());
  auto pick_model = [&]() -> const GameObject& {
    const int r = math::clamp(engine().random().range(0, model_count), 0, model_count - 1);
    return IaCars[size_t(r)].checked();
  };
  int n = 0;
  auto spawn = [&](const GameObject& model, const Vec3& position, const Quat& rotation, GameObject& lane) {
    GameObject& car = engine().instantiate(model, position, rotation, &container);
    if (TrafficCar* driver = car.get_component<TrafficCar>()) {
      driver->path = lane.ref();
    } else {
      log::error("traffic: car model {} has no TrafficCar; the copy stands still", model.path());
    }
    ++n;
  };

  for (KivoWaypointsContainer* lane : engine().find_objects_of_type<KivoWaypointsContainer>()) {
    if (lane->waypoints.size() < 2 || !lane->waypoints[0].get() || !lane->waypoints[1].get()) {
      log::error("traffic: lane {} has fewer than two nodes; no car put on it", lane->object().path());
      continue;
    }
    const Transform& node0 = lane->waypoints[0]->transform();
    const Transform& node1 = lane->waypoints[1]->transform();
    spawn(pick_model(), node0.position(), node0.rotation(), lane->object());
    if (intense && glm::length(node1.position() - node0.position()) > kLongFirstSegment) {
      spawn(pick_model(), math::lerp(node0.position(), node1.position(), kSecondCarAt), node0.rotation(),
            lane->object());
    }
  }
  log::info("{} vehicles were instantiated", n);
}

}  // namespace rr
