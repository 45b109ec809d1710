#pragma once
// BusFleet: puts the garage's buses into the level. The buses are models (their own scene file,
// shared with the menu's garage); at creation the fleet makes one copy of each under its object,
// in garage order, and gives every copy the level's rule book: a CarCollision whose level
// references come from the `rules` template and whose own parts (cargo box, guidance arrow,
// splash) are the copy's children "CargoBox", "Arrow" and "Splash". The copies are handed to the
// level controller as its `Bikes` before the controller picks the chosen one.
//
// Runs before GameManager (lower priority), so the controller's creation step finds the buses.
#include <vector>

#include "platform/core/component.h"

namespace rr {

class CarCollision;
class GameManager;

class BusFleet : public Component {
 public:
  std::vector<ObjectRef> models;  // the bus models, by garage index
  Ref<CarCollision> rules;        // template of the level's rule book (on an inactive object)
  Ref<GameManager> gameManager;   // receives the copies as Bikes

  void on_create() override;
  void fields(FieldVisitor& v) override;
};

}  // namespace rr
