// Skidmarks and WheelSkidmarks: the ring of mark sections, the mesh built from it and the
// per-wheel emitters.

#include "vehicle/skidmarks.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/wheel_collider.h"
#include "platform/present/render/render_components.h"

namespace rr {

// ---- Skidmarks -----------------------------------------------------------------------------------

void Skidmarks::fields(FieldVisitor& v) {
  v("maxMarks", maxMarks);
  v("markWidth", markWidth);
  v("groundOffset", groundOffset);
  v("skidmake", skidmake);
}

void Skidmarks::on_create() {
  if (maxMarks < 1) {
    log::error("{}: Skidmarks.maxMarks is {}; using 1024", object().path(), maxMarks);
    maxMarks = 1024;
  }
  skidmarks.assign(static_cast<size_t>(maxMarks), markSection{});
  numMarks = 0;
  updated = false;
  mesh_ = get_component<DynamicMesh>();
  if (!mesh_) mesh_ = &object().add_component<DynamicMesh>();
  render::MeshData& mesh = mesh_->mesh;
  mesh.clear();
  const size_t vertices = 4 * static_cast<size_t>(maxMarks);
  mesh.positions.reserve(vertices);
  mesh.normals.reserve(vertices);
  mesh.uvs.reserve(vertices);
  mesh.colors.reserve(vertices);
  mesh.indices.reserve(6 * static_cast<size_t>(maxMarks));
  mesh_->mark_changed();
}

void Skidmarks::on_start() {
  // Mesh vertices are world positions, so the mesh's object sits at the origin, unturned.
  transform().set_position_and_rotation(Vec3(0.0f), Quat(1, 0, 0, 0));
}

void Skidmarks::on_after_frame() {
  if (!skidmake) {
    attach_emitters();
    skidmake = true;
  }
  if (updated) rebuild_mesh();
}

void Skidmarks::attach_emitters() {
  auto is_traffic = [](const SceneObject& object) {
    for (const SceneObject* at = object.parent(); at; at = at->parent())
      if (at->name == "CarContainer") return true;
    return false;
  };
  for (WheelCollider* wheel : engine().find_objects_of_type<WheelCollider>()) {
    SceneObject& holder = wheel->object();
    if (holder.get_component<WheelSkidmarks>()) continue;  // the scene gave it one already
    if (is_traffic(holder)) continue;                       // traffic lays no marks (skidmarks.h)
    holder.add_component<WheelSkidmarks>();
  }
}

int Skidmarks::AddSkidMark(Vec3 pos, Vec3 normal, float intensity, int lastIndex) {
  intensity = std::min(intensity, 1.0f);
  if (intensity < 0.0f) return -1;
  markSection& cur = skidmarks[static_cast<size_t>(numMarks % maxMarks)];
  cur.pos = pos + normal * groundOffset;
  cur.normal = normal;
  cur.intensity = intensity;
  cur.lastIndex = lastIndex;
  if (lastIndex != -1) {
    markSection& last = skidmarks[static_cast<size_t>(lastIndex % maxMarks)];
    Vec3 across = glm::cross(cur.pos - last.pos, normal);
    float length = glm::length(across);
    Vec3 side;
    if (length > 1e-6f) {
      side = across / length;
    } else if (glm::length(Vec3(last.tangent)) > 0.5f) {
      side = Vec3(last.tangent);  // no motion since the last section: keep its direction
    } else {
      // A strip that has not moved at all yet: any direction across the ground will do.
      Vec3 guess = glm::cross(Vec3(0, 0, 1), normal);
      if (glm::length(guess) < 1e-6f) guess = glm::cross(Vec3(1, 0, 0), normal);
      side = glm::length(guess) > 1e-6f ? glm::normalize(guess) : Vec3(1, 0, 0);
    }
    const Vec3 half = side * (markWidth * 0.5f);
    cur.posl = cur.pos + half;
    cur.posr = cur.pos - half;
    cur.tangent = Vec4(side, 1.0f);
    if (last.lastIndex == -1) {
      // The strip's first section takes the second's edges: the first quad has zero length.
      last.tangent = cur.tangent;
      last.posl = cur.posl;
      last.posr = cur.posr;
    }
  }
  updated = true;
  return numMarks++;
}

void Skidmarks::rebuild_mesh() {
  updated = false;
  render::MeshData& mesh = mesh_->mesh;
  mesh.clear();
  int quads = 0;
  const int slots = std::min(numMarks, maxMarks);
  for (int j = 0; j < slots; ++j) {
    const markSection& cur = skidmarks[static_cast<size_t>(j)];
    // Drawn only while its predecessor is still in the ring.
    if (cur.lastIndex == -1 || cur.lastIndex <= numMarks - maxMarks) continue;
    const markSection& last = section(cur.lastIndex);
    const uint32_t base = static_cast<uint32_t>(mesh.positions.size());
    mesh.positions.insert(mesh.positions.end(), {last.posl, last.posr, cur.posl, cur.posr});
    mesh.normals.insert(mesh.normals.end(), {last.normal, last.normal, cur.normal, cur.normal});
    mesh.colors.insert(mesh.colors.end(), {Vec4(0, 0, 0, last.intensity), Vec4(0, 0, 0, last.intensity),
                                           Vec4(0, 0, 0, cur.intensity), Vec4(0, 0, 0, cur.intensity)});
    mesh.uvs.insert(mesh.uvs.end(), {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), Vec2(1, 1)});
    mesh.indices.insert(mesh.indices.end(), {base, base + 2, base + 1, base + 2, base + 3, base + 1});
    ++quads;
  }
  quads_ = quads;
  mesh_->mark_changed();
}

// ---- WheelSkidmarks ------------------------------------------------------------------------------

void WheelSkidmarks::fields(FieldVisitor& v) { v("startSlipValue", startSlipValue); }

void WheelSkidmarks::on_start() {
  skidCaller = object().root();
  wheel_col = get_component<WheelCollider>();
  // The vehicle's body: the topmost object's, else the nearest ancestor's (a traffic car under its
  // container).
  body_ = skidCaller->get_component<RigidBody>();
  if (!body_) body_ = object().get_component_in_parent<RigidBody>();
  skidmarks = engine().find_object_of_type<Skidmarks>();
  if (!skidmarks) log::info("No skidmarks object found. Skidmarks will not be drawn");
}

void WheelSkidmarks::on_disable() { lastSkidmark = -1; }

void WheelSkidmarks::on_physics_step() {
  WheelHit hit;
  if (!wheel_col || !wheel_col->GetGroundHit(hit)) hit = WheelHit{};  // no contact: slip 0
  lay(hit);
}

void WheelSkidmarks::lay(const WheelHit& hit) {
  float s = std::fabs(hit.sidewaysSlip);
  if (s <= startSlipValue) {
    lastSkidmark = -1;  // the strip ends
    return;
  }
  if (!skidmarks) return;
  Vec3 velocity = body_ ? body_->velocity() : Vec3(0.0f);
  // Laid two steps ahead of the measured contact.
  Vec3 point = hit.point + 2.0f * velocity * engine().clock().fixed_delta_time();
  lastSkidmark = skidmarks->AddSkidMark(point, hit.normal, s * 0.5f, lastSkidmark);
}

}  // namespace rr
