/*
 * Builds the display copies of the bus models and hands them to the menu together with their
 * figures. on_create() walks the models in order and copy_visible() rebuilds each tree
 * recursively. Both lists gain one entry per model, so an index means the same bus in each.
 */
#include "menu/garage_showroom.h"

#include <algorithm>

#include "menu/menu_manager.h"
#include "platform/core/engine.h"
#include "platform/core/field_copy.h"
#include "platform/core/log.h"
#include "platform/present/render/render_components.h"

namespace rr {

void GarageShowroom::fields(FieldVisitor& v) {
  v("models", models);
  v("hiddenParts", hiddenParts);
  v("busPosition", busPosition);
  v("menu", menu);
}

void GarageShowroom::copy_visible(const SceneObject& source, SceneObject& destination) {
  for (const auto& component : source.components()) {
    auto* renderer = dynamic_cast<MeshRenderer*>(component.get());
    if (!renderer) continue;
    auto& copy = destination.add_component<MeshRenderer>();
    // Copies the renderer's fields with every SlotId passed through unchanged.
    copy_fields(*renderer, copy, [](SlotId id) { return id; });
  }
  for (const SceneObject* child : source.children()) {
    // Exact name match at any depth below the model's root; a hidden child takes its whole subtree
    // with it.
    if (std::find(hiddenParts.begin(), hiddenParts.end(), child->name) != hiddenParts.end()) continue;
    SceneObject& part = engine().create_object(child->name, &destination);
    part.set_active(child->active_self());
    part.transform().set_local_position(child->transform().local_position());
    part.transform().set_local_rotation(child->transform().local_rotation());
    part.transform().set_local_scale(child->transform().local_scale());
    copy_visible(*child, part);
  }
}

void GarageShowroom::on_create() {
  std::vector<ObjectRef> buses;
  std::vector<BusFigures> figures;
  for (size_t i = 0; i < models.size(); ++i) {
    const SceneObject* model = models[i].get();
    if (!model) {
      log::error("GarageShowroom on {}: bus model {} is missing; the garage shows no bus there", object().path(), i);
      // Empty entries hold the place, so later buses keep their garage index.
      buses.emplace_back();
      figures.emplace_back();
      continue;
    }
    SceneObject& bus = engine().create_object(model->name, &object());
    bus.set_active(false);
    bus.transform().set_local_position(busPosition);
    copy_visible(*model, bus);
    buses.emplace_back(bus);
    // Read from the source model, because the copy has no controller or rigid body to take figures
    // from.
    figures.push_back(figures_of(*model));
  }
  if (!menu) return;
  menu->Allbus = std::move(buses);
  menu->busFigures = std::move(figures);
}

}  // namespace rr
