#include "traffic/car_bodies.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/fields.h"
#include "platform/present/render/mesh_builder.h"
#include "platform/present/render/render_components.h"
#include "traffic/car_models.h"

namespace rr {
namespace {

using glm::vec2;
using glm::vec3;
using glm::vec4;

constexpr float kFrontOverhang = 0.45f;  // m past the front axle (see car_models.cpp)
constexpr float kRestDrop = 0.025f;

// How a body shape divides its length and height.
struct Shape {
  float bonnet;       // m from the nose back to the windscreen's foot
  float screen_lean;  // m the windscreen leans back over the glasshouse's height
  float rear_deck;    // m from the tail forward to the rear pillar's foot (a boot, a bed, a box)
  float rear_lean;    // m the rear pillar leans forward over its height
  float nose_drop;    // m the bonnet falls from the belt to the nose
  float glass_length; // m of side glass behind the windscreen; 0: the whole glasshouse
  float cab_height;   // m above the belt of the glasshouse; 0: up to the hull's top
};

Shape shape_of(CarBody body) {
  switch (body) {
    case CarBody::hatchback: return {0.95f, 0.6f, 0.12f, 0.3f, 0.14f, 0.0f, 0.0f};
    case CarBody::saloon:
    case CarBody::taxi: return {1.15f, 0.72f, 0.85f, 0.55f, 0.12f, 0.0f, 0.0f};
    case CarBody::van: return {0.6f, 0.6f, 0.0f, 0.04f, 0.06f, 1.25f, 0.0f};
    case CarBody::pickup: return {1.2f, 0.55f, 2.1f, 0.08f, 0.1f, 0.0f, 0.0f};
    case CarBody::box_truck: return {0.15f, 0.2f, 6.1f, 0.0f, 0.02f, 1.1f, 1.25f};
  }
  return {};
}

glm::mat4 at(float x, float y, float z) { return glm::translate(glm::mat4(1.0f), {x, y, z}); }

render::MeshData coloured(render::MeshData mesh, const vec4& colour) {
  mesh.colors.assign(mesh.positions.size(), colour);
  return mesh;
}

// A rounded box, or a plain one for the stand-in drawn when the car is small on screen.
render::MeshData rounded(const vec3& size, float radius, const vec4& colour, bool simple) {
  if (simple) return coloured(render::make_box(size), colour);
  return coloured(render::make_rounded_box(size, std::min(radius, 0.45f * std::min({size.x, size.y, size.z})), 2), colour);
}

// The lower body's side outline: tail, bonnet and nose, then back along the underside with an
// arch over each axle.
std::vector<vec2> lower_outline(float rear, float front, float bottom, float belt, float drop,
                                const std::vector<float>& axles, float arch, float wheel_y, int steps) {
  std::vector<vec2> out;
  out.push_back({rear + 0.1f, bottom});
  out.push_back({rear, bottom + 0.12f});
  out.push_back({rear, belt - 0.06f});
  out.push_back({rear + 0.06f, belt});
  out.push_back({front - 0.35f, belt});
  out.push_back({front - 0.05f, belt - drop});
  out.push_back({front, belt - drop - 0.08f});
  const float rise = wheel_y - bottom;
  const float half = std::sqrt(std::max(arch * arch - rise * rise, 0.01f));
  const float start = std::asin(std::clamp(-rise / arch, -1.0f, 1.0f));  // where an arch meets the underside
  std::vector<float> sorted = axles;
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  // A front arch reaching the nose cuts the nose's lower corner away, as over a truck's front wheels.
  const bool cut_nose = sorted.front() + half > front - 0.12f;
  const float nose_angle = cut_nose ? std::acos(std::clamp((front - 0.01f - sorted.front()) / arch, -1.0f, 1.0f)) : start;
  if (cut_nose) {
    out.push_back({front, wheel_y + arch * std::sin(nose_angle)});
  } else {
    out.push_back({front, bottom + 0.15f});
    out.push_back({front - 0.12f, bottom});
  }
  for (const float z : sorted) {
    const bool first = z == sorted.front();
    if (z - half < rear + 0.15f) continue;  // an axle past the body gets no arch
    const float from = first && cut_nose ? nose_angle : start;
    if (!(first && cut_nose)) out.push_back({z + half + 0.001f, bottom});
    for (int i = 1; i < steps; ++i) {
      const float a = from + (std::numbers::pi_v<float> - start - from) * float(i) / float(steps);
      out.push_back({z + arch * std::cos(a), wheel_y + arch * std::sin(a)});
    }
    out.push_back({z - half - 0.001f, bottom});
  }
  return out;
}

std::vector<vec2> quad(float rear_bottom, float front_bottom, float front_top, float rear_top, float bottom, float top) {
  return {{rear_bottom, bottom}, {front_bottom, bottom}, {front_top, top}, {rear_top, top}};
}

render::MeshData wheel_mesh(float radius, float width, bool simple) {
  if (simple) {
    // A plain drum turned to roll about x.
    render::MeshData drum = coloured(render::make_cylinder(radius, width, 8), {0.07f, 0.07f, 0.075f, 1});
    render::MeshData turned;
    render::append_mesh(turned, drum, glm::rotate(glm::mat4(1.0f), 0.5f * std::numbers::pi_v<float>, {0, 0, 1}));
    return turned;
  }
  const render::WheelMeshes parts = render::make_wheel(radius, width, radius * 0.62f, 12);
  render::MeshData wheel = coloured(parts.tyre, {0.07f, 0.07f, 0.075f, 1});
  render::append_mesh(wheel, coloured(parts.rim, {0.74f, 0.76f, 0.78f, 1}));
  // Three dark spokes on each face, so the wheel is seen to turn.
  const render::MeshData spoke = coloured(render::make_box({0.03f, 0.06f, radius * 0.5f}), {0.22f, 0.23f, 0.25f, 1});
  for (const float side : {-1.0f, 1.0f})
    for (int i = 0; i < 3; ++i) {
      glm::mat4 m = glm::rotate(glm::mat4(1.0f), float(i) * 2.0f * std::numbers::pi_v<float> / 3.0f, {1, 0, 0});
      m = glm::translate(m, {side * width * 0.2f, 0.0f, radius * 0.33f});
      render::append_mesh(wheel, spoke, m);
    }
  return wheel;
}

}  // namespace

float car_body_bottom(const TrafficCarBlueprint& blueprint) { return blueprint.wheel_radius * 0.7f; }

CarBodyMeshes build_car_body(const TrafficCarBlueprint& b, bool simple) {
  const Shape s = shape_of(b.body);
  const float w = b.body_size.x, half = w * 0.5f;
  const float bottom = car_body_bottom(b);
  const float belt = bottom + b.body_size.y;
  const float top = belt + (s.cab_height > 0.0f ? s.cab_height : b.cabin_size.y);
  const float front = b.front_axle_z + kFrontOverhang, rear = front - b.body_size.z;
  const float wheel_y = b.wheel_radius + kRestDrop;
  std::vector<float> axles = {b.front_axle_z, b.rear_axle_z};
  if (b.second_rear_axle_z != 0.0f) axles.push_back(b.second_rear_axle_z);

  render::ModelBuilder model;
  const std::vector<vec2> lower = lower_outline(rear, front, bottom, belt, s.nose_drop, axles, b.wheel_radius + 0.07f, wheel_y,
                                                 simple ? 3 : 8);
  model.add("paint", render::make_extrusion(lower, w, 40.0f));

  // The glasshouse: painted pillars and roof, the glass set a little proud of them.
  const float foot_front = front - s.bonnet, foot_rear = rear + s.rear_deck;
  const float height = top - belt;
  auto front_at = [&](float y) { return foot_front - s.screen_lean * (y - belt) / height; };
  auto rear_at = [&](float y) { return foot_rear + s.rear_lean * (y - belt) / height; };
  model.add("paint", render::make_extrusion(quad(foot_rear, foot_front, front_at(top), rear_at(top), belt - 0.02f, top), w - 0.1f, 20.0f));
  const float g0 = belt + 0.06f, g1 = top - 0.07f;
  const float glass_rear = s.glass_length > 0.0f ? foot_front - s.glass_length : rear_at(g0) - 0.02f;
  const float glass_rear_top = s.glass_length > 0.0f ? glass_rear : rear_at(g1) - 0.02f;
  model.add("glass", render::make_extrusion(quad(glass_rear, front_at(g0) + 0.02f, front_at(g1) + 0.02f, glass_rear_top, g0, g1),
                                            w - 0.07f, 20.0f));
  if (s.glass_length == 0.0f) {
    // A pillar between the doors' windows.
    const float mid = 0.5f * (front_at(g1) + rear_at(g1));
    model.add("paint", render::make_box({w - 0.05f, g1 - g0, 0.1f}), at(0, 0.5f * (g0 + g1), mid));
  }

  const vec4 dark{0.1f, 0.1f, 0.11f, 1}, black{0.04f, 0.04f, 0.045f, 1}, plate{0.92f, 0.92f, 0.86f, 1};
  if (b.body == CarBody::box_truck) {
    // The cargo box behind the cab, white whatever the cab's paint.
    const float box_front = foot_front - s.glass_length - 0.15f;
    const float box_top = bottom + b.body_size.y + b.cabin_size.y;
    model.add("trim", rounded({w, box_top - belt + 0.05f, box_front - rear}, 0.06f, {0.9f, 0.9f, 0.88f, 1}, simple),
              at(0, 0.5f * (box_top + belt - 0.05f), 0.5f * (box_front + rear)));
  }
  if (b.body == CarBody::pickup) {
    // The open bed: a dark floor between the side walls and the tailgate.
    const float bed = s.rear_deck - 0.15f;
    model.add("trim", render::make_box({w - 0.16f, 0.02f, bed}), at(0, belt + 0.005f, rear + 0.08f + bed * 0.5f));
    for (const float side : {-1.0f, 1.0f})
      model.add("paint", render::make_box({0.08f, 0.28f, bed + 0.1f}), at(side * (half - 0.04f), belt + 0.13f, rear + 0.05f + bed * 0.5f));
    model.add("paint", render::make_box({w, 0.28f, 0.08f}), at(0, belt + 0.13f, rear + 0.04f));
  }

  // Bumpers, grille, plates and mirrors.
  model.add("trim", rounded({w + 0.04f, 0.2f, 0.18f}, 0.06f, dark, simple), at(0, bottom + 0.14f, front));
  model.add("trim", rounded({w + 0.04f, 0.2f, 0.18f}, 0.06f, dark, simple), at(0, bottom + 0.14f, rear));
  const float nose_top = belt - s.nose_drop - 0.08f;
  model.add("trim", coloured(render::make_box({w * 0.42f, 0.14f, 0.04f}), black), at(0, nose_top - 0.12f, front + 0.005f));
  model.add("trim", coloured(render::make_box({0.5f, 0.11f, 0.03f}), plate), at(0, bottom + 0.33f, front + 0.095f));
  model.add("trim", coloured(render::make_box({0.5f, 0.11f, 0.03f}), plate), at(0, bottom + 0.42f, rear - 0.01f));
  for (const float side : {-1.0f, 1.0f})
    model.add("trim", rounded({0.1f, 0.12f, 0.18f}, 0.04f, dark, simple), at(side * (half + 0.06f), belt + 0.1f, foot_front - 0.2f));

  // Lamps: head lamps and indicators at the nose, tail lamps (their own mesh) at the tail.
  const vec4 head{1.0f, 0.97f, 0.86f, 1}, amber{1.0f, 0.55f, 0.1f, 1};
  const float lamp_y = nose_top - 0.02f;
  for (const float side : {-1.0f, 1.0f}) {
    model.add("lamps", rounded({0.34f, 0.13f, 0.06f}, 0.04f, head, simple), at(side * (half - 0.3f), lamp_y, front - 0.005f));
    model.add("lamps", rounded({0.1f, 0.08f, 0.05f}, 0.03f, amber, simple), at(side * (half - 0.08f), lamp_y, front - 0.02f));
    const bool tall = b.body == CarBody::van || b.body == CarBody::box_truck;
    const vec3 size = tall ? vec3(0.16f, 0.42f, 0.05f) : vec3(0.32f, 0.14f, 0.05f);
    const float y = tall ? bottom + 0.62f : belt - 0.14f;
    model.add("tail_lamps", simple ? render::make_box(size) : render::make_rounded_box(size, 0.03f, 2), at(side * (half - 0.05f - size.x * 0.5f), y, rear - 0.005f));
  }
  if (b.body == CarBody::taxi)
    model.add("lamps", rounded({0.55f, 0.16f, 0.24f}, 0.05f, {1.0f, 0.86f, 0.25f, 1}, simple),
              at(0, top + 0.08f, 0.5f * (front_at(top) + rear_at(top))));

  CarBodyMeshes out;
  const auto& parts = model.meshes();
  auto take = [&](const char* name) { return parts.count(name) ? parts.at(name) : render::MeshData{}; };
  out.paint = take("paint");
  out.trim = take("trim");
  out.glass = take("glass");
  out.lamps = take("lamps");
  out.tail_lamps = take("tail_lamps");
  out.wheel = wheel_mesh(b.wheel_radius, b.wheel_width, simple);
  return out;
}

void CarPaint::fields(FieldVisitor& v) { v("paints", paints); }

void CarPaint::on_create() {
  if (paints.empty()) return;
  if (MeshRenderer* renderer = get_component<MeshRenderer>()) renderer->tint = paints[next_++ % paints.size()];
}

}  // namespace rr
