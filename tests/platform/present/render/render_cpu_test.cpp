// The renderer's CPU parts: particles, procedural textures, window flags and the null renderer's
// world (handles, culling counts, what headless refuses).
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/present/render/particle_system.h"
#include "platform/present/render/procedural_textures.h"
#include "platform/present/render/renderer.h"
#include "platform/present/render/window_options.h"

namespace rr::render {
namespace {

// Drives the particle system, the texture generators, the window flag parser and the null renderer
// directly, with no engine around them. The particle tests set a rate and a lifetime and advance
// in fixed steps, so that the living count can be worked out by hand. The null renderer tests
// place objects around a default camera, call begin_frame before each render_view, and read the
// draw count from stats. No test shares state with another.
ParticleSystem make_particles(float rate, float lifetime, int max_particles = 256) {
  ParticleSettings s;
  s.rate = rate;
  s.lifetime = lifetime;
  s.max_particles = max_particles;
  return ParticleSystem(s);
}

// Rounds the step count, since a quotient just under a whole number would lose a step if
// truncated. The emitter stays at the origin and points up.
void run(ParticleSystem& p, float seconds, float step = 0.02f) {
  const int steps = static_cast<int>(std::lround(seconds / step));
  for (int i = 0; i < steps; ++i) p.step(step, {0, 0, 0}, {0, 1, 0});
}

struct EmissionCase {
  float rate, lifetime, seconds;
  int max_particles;
  std::size_t alive;
  const char* why;
};

// The second row by hand: one particle every 0.1 s for 2 s makes 20, and those about 0, 0.1, 0.2,
// 0.3 and 0.4 s old are still under 0.45 s, so 5 remain. In the third row 100 would be born, but
// the pool holds 30.
const EmissionCase kEmission[] = {
    {10, 5, 1.0f, 256, 10, "10 per second for 1 s, all still alive"},
    {10, 0.45f, 2.0f, 256, 5, "lifetime 0.45 s keeps only the last five"},
    {100, 5, 1.0f, 30, 30, "the pool caps the count"},
    {0, 5, 1.0f, 256, 0, "rate 0 emits nothing"},
    {2.5f, 5, 1.0f, 256, 2, "fractions carry over: 2.5 per second gives 2 in the first second"},
};

TEST(Particles, EmitAtTheirRateAndLiveTheirLifetime) {
  for (const EmissionCase& c : kEmission) {
    SCOPED_TRACE(c.why);
    ParticleSystem p = make_particles(c.rate, c.lifetime, c.max_particles);
    run(p, c.seconds);
    EXPECT_EQ(p.particles().size(), c.alive);
  }
}

TEST(Particles, EmissionOffLetsTheLivingOnesRunOut) {
  ParticleSystem p = make_particles(20, 1.0f);
  run(p, 0.5f);
  ASSERT_EQ(p.particles().size(), 10u);
  p.settings().emitting = false;
  // The ten particles were born within the first 0.5 s, so the oldest is at most 0.7 s old after
  // this run, short of its 1 s lifetime. The further 1 s below takes even the youngest past it.
  run(p, 0.2f);
  EXPECT_EQ(p.particles().size(), 10u) << "no new ones, the old ones still alive";
  run(p, 1.0f);
  EXPECT_TRUE(p.particles().empty());
  p.step(0.0f, {}, {0, 1, 0});
  EXPECT_TRUE(p.particles().empty()) << "a paused step does nothing";
}

TEST(Particles, StartWithTheStartColourAndFadeOut) {
  ParticleSettings s;
  s.start_color = {1.0f, 0.5f, 0.0f, 0.8f};
  s.rate = 50;
  s.lifetime = 1.0f;
  s.start_speed = 2.0f;
  s.spread_degrees = 0.0f;
  ParticleSystem p(s);
  p.step(0.02f, {0, 1, 0}, {0, 0, 1});
  ASSERT_EQ(p.particles().size(), 1u);
  const Particle first = p.particles()[0];
  EXPECT_NEAR(p.color_of(first).x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.color_of(first).w, 0.8f, 1e-5f);
  EXPECT_NEAR(glm::length(first.velocity - glm::vec3(0, 0, 2)), 0.0f, 1e-4f) << "no spread: along the direction";
  run(p, 0.5f);
  // Finds the particle of the first step by its age, not by its place in the list. The ones run()
  // adds are sent along +y and would fail the z check.
  const Particle* oldest = &p.particles()[0];
  for (const Particle& q : p.particles()) if (q.age > oldest->age) oldest = &q;
  EXPECT_LT(p.color_of(*oldest).w, 0.5f);
  EXPECT_GT(oldest->position.z, 1.0f) << "it moved along +z";
}

TEST(ProceduralTextures, AreDeterministicAndLookTheirPart) {
  const Image a = make_asphalt(64, 5), b = make_asphalt(64, 5);
  ASSERT_EQ(a.rgba.size(), 64u * 64u * 4u);
  EXPECT_EQ(a.rgba, b.rgba);
  double mean = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) mean += a.rgba[i];
  mean /= 64.0 * 64.0;
  EXPECT_GT(mean, 35.0);
  EXPECT_LT(mean, 90.0) << "asphalt is dark grey";

  const Image lanes = make_lane_paint(128);
  EXPECT_GT(lanes.pixel(64, 16)[0], 200) << "centre dash in the first half of v";
  EXPECT_LT(lanes.pixel(64, 100)[0], 110) << "gap of the dash in the second half";
  EXPECT_GT(lanes.pixel(4, 100)[0], 200) << "solid edge line";

  // Four by four windows on 128 pixels give cells of 32, so (1, 1) is in a cell's corner, on the
  // wall, and (16, 16) is in its middle, on the glass.
  const Image facade = make_windows(128, 4, 4);
  EXPECT_GT(facade.pixel(1, 1)[0], 180) << "wall between windows is light";
  const std::uint8_t* glass = facade.pixel(16, 16);
  EXPECT_TRUE(glass[2] < 120 || glass[0] > 200) << "glass is dark, or lit warm";
}

struct SizeCase {
  const char* text;
  bool ok;
  int width, height;
};

// The edges matter: 64 is accepted and 63 refused, x may be upper or lower case, and a leading
// space or a trailing x2 refuses the whole text.
const SizeCase kSizes[] = {
    {"1280x720", true, 1280, 720}, {"800X600", true, 800, 600}, {"64x64", true, 64, 64},
    {"63x64", false, 0, 0},        {"1280", false, 0, 0},       {"x720", false, 0, 0},
    {"1280x", false, 0, 0},        {"-1x720", false, 0, 0},     {"1280x720x2", false, 0, 0},
    {"", false, 0, 0},             {"99999x720", false, 0, 0},  {" 1280x720", false, 0, 0},
};

TEST(WindowFlags, SizeParsesOnlyWholeSensibleSizes) {
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.text);
    int w = -1, h = -1;
    EXPECT_EQ(parse_window_size(c.text, w, h), c.ok);
    if (c.ok) {
      EXPECT_EQ(w, c.width);
      EXPECT_EQ(h, c.height);
    } else {
      EXPECT_EQ(w, -1) << "left untouched";
    }
  }
}

TEST(WindowFlags, LastOfFullscreenAndWindowedWinsAndBadSizeIsNamed) {
  WindowOptions o;
  const char* args[] = {"--fullscreen", "--level", "3", "--size", "1024x768", "--windowed"};
  std::string error;
  ASSERT_TRUE(apply_window_flags(6, args, o, &error)) << error;
  EXPECT_FALSE(o.fullscreen);
  EXPECT_EQ(o.width, 1024);
  EXPECT_EQ(o.height, 768);
  const char* bad[] = {"--size", "big"};
  EXPECT_FALSE(apply_window_flags(2, bad, o, &error));
  EXPECT_NE(error.find("--size big"), std::string::npos) << error;
  // The flag comes last with no value after it. The three calls share one options object, which is
  // why the 1024 from the first is still there.
  const char* missing[] = {"--size"};
  EXPECT_FALSE(apply_window_flags(1, missing, o, &error));
  EXPECT_EQ(o.width, 1024) << "a bad flag changes nothing";
}

TEST(NullRenderer, CullsLikeTheRealOneAndCatchesStaleHandles) {
  auto r = make_null_renderer();
  const MeshId box = r->create_mesh(make_box());
  const MaterialId plain = r->create_material({});
  const ObjectId ahead = r->add_object(box, plain, glm::translate(glm::mat4(1), glm::vec3(0, 0, 10)));
  r->add_object(box, plain, glm::translate(glm::mat4(1), glm::vec3(0, 0, -10)));
  // At (2, 0, 10) it lies inside the view, so what keeps it out of both counts is set_visible
  // alone.
  const ObjectId hidden = r->add_object(box, plain, glm::translate(glm::mat4(1), glm::vec3(2, 0, 10)));
  r->set_visible(hidden, false);

  r->begin_frame(1280, 720);
  r->render_view({});
  EXPECT_EQ(r->stats().objects_drawn, 1) << "one ahead; one behind is culled; one is hidden";
  r->settings().frustum_culling = false;
  r->begin_frame(1280, 720);
  r->render_view({});
  EXPECT_EQ(r->stats().objects_drawn, 2) << "without culling the one behind is drawn too";

  r->remove_object(ahead);
  EXPECT_FALSE(r->object_exists(ahead));
  // The new object gets the freed slot, so a handle must carry more than its index. Comparing the
  // index alone would let the old handle move the new object in set_transform below.
  const ObjectId reused = r->add_object(box, plain, glm::mat4(1));
  EXPECT_EQ(reused.index, ahead.index) << "the slot is reused";
  EXPECT_FALSE(r->object_exists(ahead)) << "but the old handle does not reach the new object";
  r->set_transform(ahead, glm::mat4(2));  // ignored, no crash

  std::vector<std::uint8_t> pixels;
  int w = 0, h = 0;
  EXPECT_FALSE(r->read_screen(pixels, w, h));
  std::string error;
  EXPECT_FALSE(r->capture_png("/nonexistent/x.png", &error));
  EXPECT_NE(error.find("headless"), std::string::npos) << error;
}

TEST(NullRenderer, DynamicMeshBoundsFollowItsUpdates) {
  auto r = make_null_renderer();
  const MeshId marks = r->create_mesh({}, true);
  const ObjectId field = r->add_object(marks, r->create_material({}), glm::mat4(1));
  r->begin_frame(1280, 720);
  r->render_view({});
  EXPECT_EQ(r->stats().objects_drawn, 0) << "an empty mesh draws nothing";
  MeshData quad = make_plane({1, 1});
  for (glm::vec3& p : quad.positions) p += glm::vec3(0, 0, 8);
  r->update_mesh(marks, quad);
  r->begin_frame(1280, 720);
  r->render_view({});
  EXPECT_EQ(r->stats().objects_drawn, 1);
  for (glm::vec3& p : quad.positions) p.z -= 16.0f;  // now behind the camera
  // quad is the test's own copy, so the move reaches the renderer with this call. The object
  // itself is not touched; it is culled by the bounds of its mesh.
  r->update_mesh(marks, quad);
  r->begin_frame(1280, 720);
  r->render_view({});
  EXPECT_EQ(r->stats().objects_drawn, 0) << "culled with its new bounds";
  (void)field;
}

}  // namespace
}  // namespace rr::render
