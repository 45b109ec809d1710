#pragma once
// Scene files: JSON read by one generic loader into staged scene objects.
//
//   {
//     "include": ["city.json"],                       other files whose assets/objects/models join
//     "settings": {"app": {"target_frame_rate": 60}, "physics": {...}},
//     "assets": {"material": {"Asphalt": {...}}},     kinds registered by the backends
//     "objects": [ {object} ],
//     "models":  [ {object} ]                         templates for copies, named "models/<name>/..."
//   }
//   object: {"name": "Bus", "tag": "Player", "layer": 8, "active": true,
//            "position": [0, 0, 0], "rotation": [0, 90, 0] (Euler degrees), "scale": [1, 1, 1],
//            "components": [{"type": "BikeControl", "enabled": true, "<field>": value, ...}],
//            "children": [ {object} ]}
//
// Field values: numbers, booleans, texts; vectors as arrays; colours as [r, g, b(, a)] or
// "#rrggbb(aa)"; enums by name; records as objects; arrays as arrays. References: an object by its
// path from the scene root ("City/Depot/PickUp1", "models/Car/Body"); a component as
// "path#TypeName", or a bare path for the first component of the field's type there; assets by
// name; null for none. Absent fields keep the class defaults; unknown fields are errors.
//
// A bad file loads nothing: the error names the file, the JSON position (for syntax errors) or the
// object path and field, and what was wrong.

#include <memory>
#include <string>

#include "platform/core/scene_manager.h"

namespace rr {

class SceneFileSource final : public SceneSource {
 public:
  // path: the file; display_path: how messages name it (e.g. "assets/scenes/level.json").
  explicit SceneFileSource(std::string path, std::string display_path = {});
  bool build(Engine& engine, std::string& error) override;
  void apply_settings(Engine& engine) override;

 private:
  struct Pending;
  std::string path_;
  std::string display_path_;
  std::shared_ptr<Pending> pending_;  // what build() read, applied at commit
};

// Loads text as a scene (tests, the mutation test): staged, then committed or discarded.
// Returns false with the error; the engine is left as it was.
bool load_scene_text(Engine& engine, const std::string& text, const std::string& display_path, std::string& error);

// The loader's own settings section: "app" {"target_frame_rate": N}.
void register_scene_settings();

}  // namespace rr
