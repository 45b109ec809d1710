// Particles and round meshes in the real window: the half-resolution particle layer and its
// grid of cells, point sprites against quads, systems out of view, and round meshes stepping
// down through their coarser stand-ins as they get smaller on screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "render_window_fixture.h"

namespace rr::testing {
namespace {

// Smoke drawn through the half-resolution layer stays behind what stands in front of it and
// shows where nothing does; a far ball is drawn with the sphere's coarse stand-in, a near one not.
TEST_F(Window, ParticleLayerKeepsDepthAndFarRoundMeshesGoCoarse) {
  std::string error;
  ASSERT_TRUE(load_scene_text(*engine, R"({
    "assets": {"material": {"Wall": {"color": "#c02020", "unlit": true}, "Ball": {"color": "#20c040", "unlit": true}}},
    "objects": [
      {"name": "Cam", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera", "fieldOfView": 60}]},
      {"name": "Wall", "position": [0, -1, 0], "scale": [4, 4, 0.2],
       "components": [{"type": "MeshRenderer", "mesh": "Cube", "material": "Wall"}]},
      {"name": "Smoke", "position": [0, -1, 3], "rotation": [-90, 0, 0],
       "components": [{"type": "ParticleEmitter", "rate": 200, "lifetime": 3, "startSpeed": 1.5, "spread": 10,
                       "startSize": 1.5, "endSize": 3, "startColor": [0.9, 0.9, 0.95, 0.9]}]},
      {"name": "NearBall", "position": [-4, 3, -4], "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "Ball"}]},
      {"name": "FarBall", "position": [60, 40, 200], "scale": [3, 3, 3],
       "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "Ball"}]}
    ]})", "smoke.json", error)) << error;
  presentation->keep_last_frame(true);
  presentation->renderer().settings().particle_layer_fill = 0.0f;  // always through the layer
  SceneObject* smoke = engine->find("Smoke");
  ASSERT_NE(smoke, nullptr);
  smoke->set_active(false);
  engine->run_frame(1.0f / 60);
  const std::vector<std::uint8_t> clear = presentation->last_frame();
  const glm::ivec2 size = presentation->last_frame_size();
  EXPECT_EQ(presentation->renderer().stats().coarse_objects, 1) << "the far ball only";

  smoke->set_active(true);
  for (int i = 0; i < 90; ++i) engine->run_frame(1.0f / 60);
  const std::vector<std::uint8_t>& smoky = presentation->last_frame();
  EXPECT_GT(presentation->renderer().stats().particle_layers, 0);
  const Rgb wall_before = average(clear, size.x, size.x / 2, size.y * 6 / 10, 10);
  const Rgb wall_after = average(smoky, size.x, size.x / 2, size.y * 6 / 10, 10);
  EXPECT_GT(wall_before.r, 150);
  EXPECT_LT(std::abs(wall_after.r - wall_before.r) + std::abs(wall_after.g - wall_before.g), 12)
      << "the smoke behind the wall does not show through it";
  const Rgb sky_before = average(clear, size.x, size.x / 2, size.y * 385 / 1000, 6);
  const Rgb sky_after = average(smoky, size.x, size.x / 2, size.y * 385 / 1000, 6);
  EXPECT_GT(std::abs(sky_after.r - sky_before.r) + std::abs(sky_after.g - sky_before.g), 20)
      << "above the wall the smoke shows against the sky";

  // The same smoke at full resolution looks much the same there.
  presentation->renderer().settings().particle_layer_fill = std::numeric_limits<float>::infinity();
  engine->run_frame(1.0f / 60);
  EXPECT_EQ(presentation->renderer().stats().particle_layers, 0);
  presentation->capture_now(std::string(RINGROAD_BINARY_DIR) + "/render_window_test_smoke.png");
  const Rgb sharp = average(presentation->last_frame(), size.x, size.x / 2, size.y * 385 / 1000, 6);
  EXPECT_LT(std::abs(sharp.r - sky_after.r) + std::abs(sharp.g - sky_after.g) + std::abs(sharp.b - sky_after.b), 40);
}

// A round mesh steps down through its stand-ins as it gets smaller on screen: the whole sphere
// near, the middle one (half the segments and rings) once its bounds span fewer than 80 pixels,
// the coarse one (a third) below 40. A unit ball's bounds are 1.73 m across, 1080 pixels at
// 1 m in a 720-pixel, 60-degree view.
TEST_F(Window, RoundMeshesStepDownThroughTheirStandIns) {
  std::string error;
  ASSERT_TRUE(load_scene_text(*engine, R"({
    "assets": {"material": {"Ball": {"color": "#20c040", "unlit": true}}},
    "objects": [
      {"name": "Cam", "tag": "MainCamera", "position": [0, 0, 0], "components": [{"type": "Camera", "fieldOfView": 60}]},
      {"name": "Ball", "position": [0, 0, 8], "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "Ball"}]}
    ]})", "balls.json", error)) << error;
  SceneObject* ball = engine->find("Ball");
  ASSERT_NE(ball, nullptr);
  const long long whole = static_cast<long long>(render::make_sphere(0.5f, 24, 16).triangle_count());
  const long long middle = static_cast<long long>(render::make_sphere(0.5f, 12, 8).triangle_count());
  const long long coarse = static_cast<long long>(render::make_sphere(0.5f, 8, 5).triangle_count());
  struct Case {
    float depth;
    long long triangles;
    int stood_in;
    const char* why;
  } cases[] = {
      {8.0f, whole, 0, "135 pixels: the whole sphere"},
      {12.5f, whole, 0, "86 pixels: still the whole sphere"},
      {15.0f, middle, 1, "72 pixels: the middle stand-in"},
      {26.0f, middle, 1, "42 pixels: still the middle one"},
      {30.0f, coarse, 1, "36 pixels: the middle one's own, coarse stand-in"},
  };
  for (const Case& c : cases) {
    ball->transform().set_position({0, 0, c.depth});
    engine->run_frame(1.0f / 60);
    EXPECT_EQ(presentation->renderer().stats().triangles, c.triangles) << c.why;
    EXPECT_EQ(presentation->renderer().stats().coarse_objects, c.stood_in) << c.why;
  }
}

// Sprites wholly inside the view go to GL as points, the rest as quads. Both must give the
// same picture, at full resolution and through the half-resolution layer (whose pixels are
// twice the size), and a sprite whose centre has left the view must still show its inner half
// (GL drops a point whole once its centre is outside).
TEST_F(Window, PointSpritesDrawTheQuadsPicture) {
  std::string error;
  ASSERT_TRUE(load_scene_text(*engine, sprites_before_a_wall(R"(,
      {"name": "Middle", "position": [0, 0, 0],
       "components": [{"type": "ParticleEmitter", "rate": 1000, "lifetime": 1000, "startSpeed": 0, "gravity": 0,
                       "startSize": 2, "endSize": 2, "maxParticles": 2, "startColor": [0.9, 0.9, 0.9, 0.8]}]},
      {"name": "Glow", "position": [3, 2, 0],
       "components": [{"type": "ParticleEmitter", "rate": 1000, "lifetime": 1000, "startSpeed": 0, "gravity": 0,
                       "startSize": 1.2, "endSize": 1.2, "maxParticles": 1, "additive": true,
                       "startColor": [1, 0.6, 0.2, 1]}]},
      {"name": "Edge", "position": [-10.6, 0, 0],
       "components": [{"type": "ParticleEmitter", "rate": 1000, "lifetime": 1000, "startSpeed": 0, "gravity": 0,
                       "startSize": 2, "endSize": 2, "maxParticles": 1, "startColor": [0.9, 0.9, 0.9, 0.8]}]})"),
                              "sprites.json", error)) << error;
  presentation->keep_last_frame(true);
  render::RenderSettings& settings = presentation->renderer().settings();
  auto frame = [&](bool points, float layer_fill) {
    settings.point_sprites = points;
    settings.particle_layer_fill = layer_fill;
    engine->run_frame(1.0f / 60);
    return presentation->last_frame();
  };
  frame(true, 0.0f);  // the emitters fill up; nothing ages noticeably after that
  const glm::ivec2 size = presentation->last_frame_size();
  struct Case {
    float layer_fill;
    const char* why;
  } cases[] = {
      {std::numeric_limits<float>::infinity(), "full resolution: a point is as large as its quad"},
      {0.0f, "in the layer a point's size follows the layer's larger pixels"},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> quads = frame(false, c.layer_fill);
    const std::vector<std::uint8_t> points = frame(true, c.layer_fill);
    ASSERT_EQ(quads.size(), points.size());
    long lit = 0;
    for (std::size_t i = 0; i < quads.size(); i += 4) lit += quads[i] > 0x50;
    EXPECT_GT(lit, 4000) << c.why << ": the sprites were drawn";
    EXPECT_LT(differing_pixels(quads, points, 12), lit / 50) << c.why;
    const Rgb wall = average(points, size.x, size.x / 2, size.y / 10, 4);
    const Rgb edge = average(points, size.x, 6, size.y / 2, 4);
    EXPECT_GT(edge.r - wall.r, 40) << c.why << ": the sprite across the view's edge shows its inner half";
  }
}

// The layer is cleared and laid over the view only in the cells of a coarse grid that the
// sprites reach. A sprite in any cell, the grid's last (top right, in the row the view's height
// cuts short) and first included, and one across the corner of four cells, must look through
// the layer as it does at full resolution; the wall between them must stay untouched.
TEST_F(Window, ParticleLayerShowsSpritesInEveryCellOfItsGrid) {
  // Sprites of 0.2 m, 10 m ahead of a 60-degree camera in a 1280x720 view: 62.35 pixels a metre.
  struct Case {
    int x, y;  // pixels from the view's bottom left
    const char* why;
  } cases[] = {
      {1272, 712, "the grid's last cell, top right, in its short top row"},
      {8, 8, "the grid's first cell, bottom left"},
      {640, 352, "across the corner of four cells"},
  };
  std::string objects;
  for (const Case& c : cases) {
    char object[512];
    std::snprintf(object, sizeof object,
                  R"(,{"name": "Sprite", "position": [%.4f, %.4f, 0], "components": [{"type": "ParticleEmitter",
                   "rate": 1000, "lifetime": 1000, "startSpeed": 0, "gravity": 0, "startSize": 0.2, "endSize": 0.2,
                   "maxParticles": 1, "startColor": [0.9, 0.9, 0.9, 0.8]}]})",
                  (c.x - 640) / 62.354, (c.y - 360) / 62.354);
    objects += object;
  }
  std::string error;
  ASSERT_TRUE(load_scene_text(*engine, sprites_before_a_wall(objects), "cells.json", error)) << error;
  presentation->keep_last_frame(true);
  render::RenderSettings& settings = presentation->renderer().settings();
  auto frame = [&](float layer_fill) {
    settings.particle_layer_fill = layer_fill;
    engine->run_frame(1.0f / 60);
    return presentation->last_frame();
  };
  frame(0.0f);  // the emitters fill up
  const glm::ivec2 size = presentation->last_frame_size();
  ASSERT_EQ(size, glm::ivec2(1280, 720));
  const std::vector<std::uint8_t> sharp = frame(std::numeric_limits<float>::infinity());
  const std::vector<std::uint8_t> layered = frame(0.0f);
  EXPECT_EQ(presentation->renderer().stats().particle_layers, 1);
  const Rgb wall = average(sharp, size.x, size.x / 4, size.y / 4, 4);
  for (const Case& c : cases) {
    const Rgb want = average(sharp, size.x, c.x, size.y - 1 - c.y, 1);
    const Rgb got = average(layered, size.x, c.x, size.y - 1 - c.y, 1);
    EXPECT_GT(want.r - wall.r, 60) << c.why << ": the sprite shows at full resolution";
    EXPECT_LT(std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b), 45) << c.why;
  }
  long touched = 0;
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * size.x + x) * 4;
      touched += std::abs(layered[i] - sharp[i]) + std::abs(layered[i + 2] - sharp[i + 2]) > 30;
    }
  EXPECT_LT(touched, 600) << "only the sprites' own pixels differ between the two";
}

// A particle system wholly outside a view is not drawn there, and a camera can leave particles
// out altogether (a map seen from above).
TEST_F(Window, ParticlesOutOfViewOrSwitchedOffAreNotDrawn) {
  std::string error;
  ASSERT_TRUE(load_scene_text(*engine, R"({
    "objects": [
      {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera", "fieldOfView": 60}]},
      {"name": "Ahead", "position": [0, 0, 10], "rotation": [-90, 0, 0],
       "components": [{"type": "ParticleEmitter", "rate": 100, "lifetime": 2, "startSpeed": 1}]},
      {"name": "Behind", "position": [0, 0, -10], "rotation": [-90, 0, 0],
       "components": [{"type": "ParticleEmitter", "rate": 100, "lifetime": 2, "startSpeed": 1}]}
    ]})", "particles_view.json", error)) << error;
  SceneObject* ahead = engine->find("Ahead");
  SceneObject* behind = engine->find("Behind");
  Camera* camera = Camera::main(*engine);
  ASSERT_TRUE(ahead && behind && camera);
  struct Case {
    bool ahead, behind, camera_particles, drawn;
    const char* why;
  };
  const Case cases[] = {
      {true, false, true, true, "in front of the camera"},
      {false, true, true, false, "behind the camera: culled"},
      {true, true, false, false, "the camera draws no particles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ahead->set_active(c.ahead);
    behind->set_active(c.behind);
    camera->particles = c.camera_particles;
    for (int i = 0; i < 30; ++i) engine->run_frame(1.0f / 60);
    EXPECT_EQ(presentation->renderer().stats().particles > 0, c.drawn);
  }
}

}  // namespace
}  // namespace rr::testing
