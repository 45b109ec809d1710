/*
 * Builds the level's buses: each model is copied under the fleet's object and, when a rule
 * template is set, gets its own rule book, after which the game manager receives the finished
 * list.
 */
#include "play/bus_fleet.h"

#include "platform/core/engine.h"
#include "platform/core/field_copy.h"
#include "platform/core/log.h"
#include "play/car_collision.h"
#include "play/game_manager.h"

namespace rr {

void BusFleet::fields(FieldVisitor& v) {
  v("models", models);
  v("rules", rules);
  v("gameManager", gameManager);
}

void BusFleet::on_create() {
  std::vector<ObjectRef> copies;
  for (size_t i = 0; i < models.size(); ++i) {
    const SceneObject* model = models[i].get();
    if (!model) {
      log::error("BusFleet on {}: bus model {} is missing", object().path(), i);
      continue;
    }
    SceneObject& bus = engine().copy_from_model(*model, &object());
    if (rules) {
      auto& collision = bus.add_component<CarCollision>();
      // The identity mapping keeps the template's references as they are, so the copies share the
      // same level objects. The three assignments below must follow it, or the template's values
      // would overwrite them.
      copy_fields(*rules, collision, [](SlotId id) { return id; });
      auto part = [&](const char* name) -> ObjectRef {
        SceneObject* found = bus.find_child(name);
        if (!found) log::error("BusFleet: bus {} has no part \"{}\" for its rule book", bus.path(), name);
        return found;
      };
      collision.bikeBox = part("CargoBox");
      collision.bikeArrow = part("Arrow");
      collision.WaterSplash = part("Splash");
    }
    copies.emplace_back(bus);
  }
  if (gameManager) gameManager->Bikes = std::move(copies);
}

}  // namespace rr
