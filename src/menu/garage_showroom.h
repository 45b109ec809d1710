#pragma once
// GarageShowroom: puts the garage's buses on the menu's turntable. The buses are the level's own
// bus models (one shared scene file that both scenes include); at creation the showroom copies
// what shows of each model (the object tree with its transforms and mesh renderers, without
// physics, driving, sounds, lights or the level-only parts named in `hiddenParts`) under its own
// object, in garage order, and hands the copies to the menu controller as its `Allbus`. The
// copies start hidden; the menu shows the one on the carousel. With them go the models' driving
// figures, which the garage shows as bars.
//
// Runs before MenuManager (lower priority), though the controller only reads Allbus at its start.
#include <string>
#include <vector>

#include "platform/core/component.h"

namespace rr {

class MenuManager;

class GarageShowroom : public Component {
 public:
  std::vector<ObjectRef> models;  // the bus models, by garage index
  std::vector<std::string> hiddenParts{"Arrow", "CargoBox", "Splash", "Views", "Sounds"};
  Vec3 busPosition{0.0f};  // where each copy stands on the turntable
  Ref<MenuManager> menu;   // receives the copies as Allbus

  void on_create() override;
  void fields(FieldVisitor& v) override;

 private:
  void copy_visible(const SceneObject& source, SceneObject& destination);
};

}  // namespace rr
