/*
 * Gives an object's renderer an inside-out copy of its mesh, built once per mesh name and found
 * again through the asset registry.
 */
#include "extras/inside_out_flip.h"

#include <utility>

#include "platform/core/engine.h"
#include "platform/present/render/render_components.h"

namespace rr {

void flip_inside_out(render::MeshData& mesh) {
  // Swapping the last two corners turns (0, 1, 2) into (0, 2, 1), which reverses the winding. An
  // incomplete group at the end is left alone.
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
  for (glm::vec3& normal : mesh.normals) normal = -normal;
}

void InsideOutFlip::on_create() {
  auto* renderer = get_component<MeshRenderer>();
  if (!renderer) throw SceneError("InsideOutFlip on " + object().path() + ": no MeshRenderer to flip");
  MeshAsset& original = *renderer->mesh;  // a missing mesh is a scene error
  const std::string flipped_name = original.name + " (inside out)";
  auto flipped = engine().assets().find_as<MeshAsset>(flipped_name);
  if (!flipped) {
    flipped = std::make_shared<MeshAsset>();
    flipped->name = flipped_name;
    flipped->data = original.data;
    flip_inside_out(flipped->data);
    engine().assets().add(flipped);
  }
  renderer->mesh = AssetRef<MeshAsset>(flipped);
}

}  // namespace rr
