#pragma once
// A component's described fields as JSON, in the scene-file form (references as paths). Used to
// compare copies with their models and to look at a live component.

#include <nlohmann/json.hpp>

namespace rr {

class Component;

nlohmann::json fields_to_json(Component& component);

}  // namespace rr
