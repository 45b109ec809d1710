// The kept shadow map of settled casters, for real under the test X server: whatever changes
// (a settled caster moved, hidden, made transparent, removed, reshaped; a caster that moves every
// frame; the view moving), the picture is the one drawn with every caster redrawn that frame,
// the shadow has gone where it should, and a frame with nothing new draws no caster at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/present/render/renderer.h"
#include "platform/present/render/window.h"

namespace rr::render {
namespace {

constexpr int kWidth = 320, kHeight = 240;

glm::mat4 placed(const glm::vec3& position, const glm::vec3& size) {
  return glm::scale(glm::translate(glm::mat4(1.0f), position), size);
}

// Pixels whose colours differ by more than a rounding step.
long differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  long n = 0;
  for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
    n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 6;
  return n;
}

struct KeptShadows : ::testing::Test {
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    WindowOptions options;
    options.vsync = false;
    options.target_frame_rate = 0;
    std::string error;
    window = open_sdl_window(options, &error);
    ASSERT_NE(window, nullptr) << error;
    renderer = make_gl_renderer(&error);
    ASSERT_NE(renderer, nullptr) << error;
    box = renderer->create_mesh(make_box());
    Material grass;
    grass.color = {0.4f, 0.7f, 0.3f, 1.0f};
    Material stone;
    stone.color = {0.8f, 0.7f, 0.55f, 1.0f};
    stone_material = renderer->create_material(stone);
    const ObjectId ground = renderer->add_object(renderer->create_mesh(make_plane({80.0f, 80.0f})),
                                                 renderer->create_material(grass), glm::mat4(1.0f));
    renderer->set_casts_shadows(ground, false);
    camera.position = {0.0f, 20.0f, -12.0f};
    camera.rotation = glm::angleAxis(glm::radians(60.0f), glm::vec3(1, 0, 0));  // looking down
  }
  void TearDown() override {
    renderer.reset();
    window.reset();
  }
  // One frame seen by `camera`, with the kept map or with every caster drawn afresh.
  std::vector<std::uint8_t> frame(bool keep) {
    renderer->settings().keep_static_shadows = keep;
    window->poll_events();
    renderer->begin_frame(kWidth, kHeight);
    renderer->render_view(camera);
    renderer->render_ui(nullptr);  // the anti-aliasing pass puts the view on the screen
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    EXPECT_TRUE(renderer->read_screen(pixels, w, h));
    stats = renderer->stats();
    renderer->end_frame();
    renderer->settings().keep_static_shadows = true;
    return pixels;
  }
  // Frames that draw nothing, so that casters unchanged over them count as settled.
  void let_settle() {
    for (int i = 0; i < 130; ++i) {
      renderer->begin_frame(kWidth, kHeight);
      renderer->end_frame();
    }
  }

  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> renderer;
  MeshId box;
  MaterialId stone_material;
  CameraView camera;
  FrameStats stats;
};

TEST_F(KeptShadows, EveryChangeShowsAtOnceAndNothingStaleStays) {
  // The hard lookup: with it the kept and the fresh maps agree texel for texel, where the soft
  // one's filtered taps round a little differently in maps of another corner.
  renderer->settings().soft_shadows = false;
  MaterialId clear_stone = renderer->create_material(*renderer->material(stone_material));
  const ObjectId tower = renderer->add_object(box, stone_material, placed({-5, 3, 0}, {2, 6, 2}));
  const ObjectId block = renderer->add_object(box, clear_stone, placed({4, 1.5f, 3}, {3, 3, 3}));
  const MeshId shape = renderer->create_mesh(make_box(), true);
  const ObjectId shaped = renderer->add_object(shape, stone_material, placed({-2, 1, 8}, {2, 2, 2}));
  frame(true);
  std::vector<std::uint8_t> before = frame(true);
  EXPECT_EQ(stats.static_shadow_redraws, 0) << "nothing changed: the kept map serves";
  EXPECT_EQ(stats.shadow_casters, 0) << "and no caster is drawn at all";
  EXPECT_LT(differing(before, frame(false)), 20) << "the kept map shows what a fresh one shows";
  renderer->begin_frame(kWidth, kHeight);  // for a person to look at
  renderer->render_view(camera);
  renderer->render_ui(nullptr);
  renderer->capture_png(std::string(RINGROAD_BINARY_DIR) + "/render_shadow_test.png");
  renderer->end_frame();

  struct Case {
    const char* change;
    std::function<void()> apply;
    bool settle_first;    // casters have settled before the change
  };
  ObjectId added;
  const std::vector<Case> cases = {
      {"a settled caster moved once", [&] { renderer->set_transform(tower, placed({-9, 3, -2}, {2, 6, 2})); }, true},
      {"it moves again the next frame", [&] { renderer->set_transform(tower, placed({-8, 3, -1}, {2, 6, 2})); }, false},
      {"a settled caster hidden", [&] { renderer->set_visible(block, false); }, true},
      {"shown again", [&] { renderer->set_visible(block, true); }, false},
      {"stops casting", [&] { renderer->set_casts_shadows(block, false); }, true},
      {"casts again", [&] { renderer->set_casts_shadows(block, true); }, true},
      {"its material edited to transparent",
       [&] { renderer->material(clear_stone)->blend = BlendMode::transparent; }, true},
      {"and back to opaque", [&] { renderer->material(clear_stone)->blend = BlendMode::opaque; }, true},
      {"a settled mesh replaced by a taller one", [&] { renderer->update_mesh(shape, make_box({1, 3, 1})); }, true},
      {"a settled caster removed", [&] { renderer->remove_object(tower); }, true},
      {"a caster added", [&] { added = renderer->add_object(box, stone_material, placed({0, 2, 4}, {1, 4, 1})); }, false},
      {"the camera moves a little", [&] { camera.position.x += 0.5f; }, true},
      {"the camera moves far", [&] { camera.position += glm::vec3(0, 0, 40); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    if (c.settle_first) {
      let_settle();
      before = frame(true);
    }
    c.apply();
    const std::vector<std::uint8_t> kept = frame(true);
    const std::vector<std::uint8_t> fresh = frame(false);
    EXPECT_LT(differing(kept, fresh), 20) << "the kept map left something stale";
    EXPECT_GT(differing(kept, before), 30) << "the change did not show (the case would prove nothing)";
    before = kept;
  }
  (void)shaped;
}

// A caster that moves every frame is drawn over a copy of the kept map each frame, without
// redrawing the kept map; one that moved for a moment joins the kept map once it has rested long
// enough, and frames after that draw no caster.
TEST_F(KeptShadows, AMovingCasterIsDrawnEachFrameUntilItSettles) {
  renderer->add_object(box, stone_material, placed({-5, 3, 0}, {2, 6, 2}));
  const ObjectId car = renderer->add_object(box, stone_material, placed({0, 0.75f, 0}, {2, 1.5f, 4}));
  frame(true);
  std::vector<std::uint8_t> before = frame(true);
  for (int step = 1; step <= 6; ++step) {
    SCOPED_TRACE(step);
    renderer->set_transform(car, placed({0, 0.75f, static_cast<float>(step)}, {2, 1.5f, 4}));
    const std::vector<std::uint8_t> kept = frame(true);
    const FrameStats moving = stats;
    EXPECT_LT(differing(kept, frame(false)), 20) << "the moving caster's shadow lags";
    EXPECT_GT(differing(kept, before), 30) << "the car and its shadow moved";
    if (step > 1) {
      EXPECT_EQ(moving.static_shadow_redraws, 0) << "the settled tower's map is kept";
      EXPECT_GE(moving.shadow_casters, 1) << "the car is drawn";
      EXPECT_LE(moving.shadow_casters, 2) << "only the car, once into each of the view's two maps";
    }
    before = kept;
  }
  let_settle();
  frame(true);
  EXPECT_EQ(stats.static_shadow_redraws, 1) << "the resting car joins the kept map";
  const std::vector<std::uint8_t> settled = frame(true);
  EXPECT_EQ(stats.shadow_casters, 0);
  EXPECT_LT(differing(settled, frame(false)), 20);
  // Scene code pushes some transforms every frame; the same one again is no move.
  renderer->set_transform(car, placed({0, 0.75f, 6}, {2, 1.5f, 4}));
  frame(true);
  EXPECT_EQ(stats.static_shadow_redraws + stats.shadow_casters, 0) << "an unchanged transform unsettled the car";
}

// What a player sees of the shadows and edges, at two camera distances: a shadow's edge on the
// ground ramps from shadow to light over a few pixels (the filtered lookup) where the hard lookup
// steps at once; glass neither throws a shadow nor takes one; the anti-aliasing pass leaves
// in-between colours along a box's edges that the view without it does not have.
struct ImageQuality : KeptShadows {
  // Per pixel, how much of the sun a caster takes away: 0 lit, 1 fully shadowed, from frames with
  // and without its shadow.
  static std::vector<float> shade(const std::vector<std::uint8_t>& lit, const std::vector<std::uint8_t>& shadowed) {
    std::vector<float> out(lit.size() / 4, 0.0f);
    float deepest = 1.0f;
    for (std::size_t p = 0; p < out.size(); ++p) {
      out[p] = static_cast<float>(lit[p * 4 + 1]) - static_cast<float>(shadowed[p * 4 + 1]);
      deepest = std::max(deepest, out[p]);
    }
    for (float& v : out) v = std::clamp(v / deepest, 0.0f, 1.0f);
    return out;
  }
  // The typical width of the edge: the median run of partly shadowed pixels across the rows (0
  // when there are none). Rows that run along an edge give long runs; they are few.
  static int typical_ramp(const std::vector<float>& shade) {
    std::vector<int> runs;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0, run = 0; x <= kWidth; ++x) {
        const float v = x < kWidth ? shade[static_cast<std::size_t>(y * kWidth + x)] : 0.0f;
        if (v > 0.12f && v < 0.88f) {
          ++run;
        } else if (run > 0) {
          runs.push_back(run);
          run = 0;
        }
      }
    if (runs.empty()) return 0;
    std::nth_element(runs.begin(), runs.begin() + static_cast<long>(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
  }
};

TEST_F(ImageQuality, ShadowEdgesRampOverAFewPixelsWhereTheHardLookupSteps) {
  renderer->settings().anti_aliasing = false;  // only the shadow's own filtering counts here
  const ObjectId tower = renderer->add_object(box, stone_material, placed({0, 2, 2}, {1.5f, 4, 1.5f}));
  struct Case {
    glm::vec3 camera_position;
    const char* why;
  };
  const Case cases[] = {
      {{0.0f, 5.5f, -1.5f}, "close: the near map"},
      {{0.0f, 20.0f, -12.0f}, "farther: the map of the whole distance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    camera.position = c.camera_position;
    int ramp[2] = {0, 0};
    for (int soft = 0; soft < 2; ++soft) {
      renderer->settings().soft_shadows = soft == 1;
      renderer->set_casts_shadows(tower, true);
      const std::vector<std::uint8_t> shadowed = frame(true);
      renderer->set_casts_shadows(tower, false);
      const std::vector<std::uint8_t> lit = frame(true);
      ramp[soft] = typical_ramp(shade(lit, shadowed));
    }
    renderer->settings().soft_shadows = true;
    EXPECT_LE(ramp[0], 1) << "the hard lookup steps from shadow to light";
    EXPECT_GE(ramp[1], 2) << "the soft edge ramps over a few pixels";
    EXPECT_LE(ramp[1], 10) << "but stays an edge, not a blur";
  }
}

TEST_F(ImageQuality, GlassThrowsNoShadowAndTakesNone) {
  renderer->settings().anti_aliasing = false;
  camera.position = {0.0f, 9.0f, -4.0f};
  Material glass;
  glass.color = {0.2f, 0.3f, 0.36f, 1.0f};
  glass.glass = true;
  Material window = glass;  // as the bus windows: see-through
  window.color.a = 0.6f;
  window.blend = BlendMode::transparent;
  struct Case {
    Material material;
    const char* why;
  };
  const Case cases[] = {{glass, "an opaque pane"}, {window, "a see-through window"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const MaterialId material = renderer->create_material(c.material);
    const ObjectId pane = renderer->add_object(box, material, placed({0, 1.2f, 3}, {3, 0.05f, 3}));
    const std::vector<std::uint8_t> casting = frame(true);
    renderer->set_casts_shadows(pane, false);
    EXPECT_LT(differing(casting, frame(true)), 20) << "the pane threw a shadow on the ground";
    renderer->set_casts_shadows(pane, true);

    // Under the pane a slab of glass too, so that what shows through a see-through pane takes
    // no shadow either; above it a roof that throws its shadow over both.
    Material slab_glass = glass;
    slab_glass.color = {0.7f, 0.6f, 0.3f, 1.0f};
    const ObjectId slab = renderer->add_object(box, renderer->create_material(slab_glass), placed({0, 0.6f, 3}, {6, 0.05f, 6}));
    const ObjectId roof = renderer->add_object(box, stone_material, placed({-1.5f, 4.2f, 1.3f}, {3, 0.2f, 3}));
    renderer->set_casts_shadows(roof, false);
    const std::vector<std::uint8_t> with_pane = frame(true);
    renderer->set_visible(pane, false);
    const std::vector<std::uint8_t> without_pane = frame(true);
    renderer->set_visible(pane, true);
    std::vector<std::size_t> pane_pixels;
    for (std::size_t i = 0; i + 3 < with_pane.size(); i += 4)
      if (std::abs(with_pane[i] - without_pane[i]) + std::abs(with_pane[i + 1] - without_pane[i + 1]) +
              std::abs(with_pane[i + 2] - without_pane[i + 2]) > 6)
        pane_pixels.push_back(i);
    ASSERT_GT(pane_pixels.size(), 500u) << "the pane is not in view (the case would prove nothing)";
    renderer->set_casts_shadows(roof, true);
    const std::vector<std::uint8_t> under_roof = frame(true);
    long shaded = 0;
    for (std::size_t i : pane_pixels)
      shaded += std::abs(under_roof[i] - with_pane[i]) + std::abs(under_roof[i + 1] - with_pane[i + 1]) +
                    std::abs(under_roof[i + 2] - with_pane[i + 2]) > 6;
    EXPECT_LT(shaded, 20) << "the pane took the roof's shadow";
    for (ObjectId o : {pane, slab, roof}) renderer->remove_object(o);
  }
}

TEST_F(ImageQuality, AntiAliasingSmoothsEdgesThatStayHardWithoutIt) {
  renderer->settings().shadows = false;  // the ground one flat colour
  Material dark;
  dark.color = {0.05f, 0.05f, 0.1f, 1.0f};
  dark.unlit = true;
  renderer->add_object(box, renderer->create_material(dark),
                       glm::rotate(placed({0, 0.5f, 8}, {1, 1, 1}), glm::radians(20.0f), glm::vec3(0, 1, 0)) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(6, 1, 6)));
  // Pixels neither the ground's colour nor the box's: in between, as smoothing leaves them.
  auto in_between = [](const std::vector<std::uint8_t>& px) {
    const std::uint8_t* ground = &px[(static_cast<std::size_t>(kHeight / 2) * kWidth + 4) * 4];
    long n = 0;
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
      const int g = std::abs(px[i] - ground[0]) + std::abs(px[i + 1] - ground[1]) + std::abs(px[i + 2] - ground[2]);
      const int b = std::abs(px[i] - 13) + std::abs(px[i + 1] - 13) + std::abs(px[i + 2] - 26);
      n += g > 24 && b > 24;
    }
    return n;
  };
  for (float fov : {60.0f, 40.0f}) {
    SCOPED_TRACE(fov);
    camera.vertical_fov = fov;
    renderer->settings().anti_aliasing = false;
    const long hard = in_between(frame(true));
    renderer->settings().anti_aliasing = true;
    const std::vector<std::uint8_t> smooth_frame = frame(true);
    const long smooth = in_between(smooth_frame);
    EXPECT_GT(stats.smoothed_views, 0);
    EXPECT_GT(smooth, hard + 60) << "the smoothed edges have colours between the box's and the ground's";
  }
}

// A car that has been driving and waits at a light, then drives off: the kept map is drawn again
// neither when it comes to rest nor when it leaves (each would be a frame that redraws every
// settled caster); it is drawn over the copy all along, and its shadow stays where it is.
TEST_F(KeptShadows, ADrivenCarWaitingAtALightLeavesTheKeptMapAlone) {
  renderer->settings().soft_shadows = false;  // kept and fresh maps compared pixel for pixel
  renderer->add_object(box, stone_material, placed({-5, 3, 0}, {2, 6, 2}));
  const ObjectId car = renderer->add_object(box, stone_material, placed({0, 0.75f, -6}, {2, 1.5f, 4}));
  auto drive = [&](float z) {
    renderer->set_transform(car, placed({0, 0.75f, z}, {2, 1.5f, 4}));
    const std::vector<std::uint8_t> kept = frame(true);
    const FrameStats drawn = stats;
    EXPECT_LT(differing(kept, frame(false)), 20) << "the car's shadow is stale";
    return drawn;
  };
  frame(true);
  for (int step = 0; step < 30; ++step) drive(-6.0f + 0.2f * static_cast<float>(step));
  let_settle();  // the red phase
  const std::vector<std::uint8_t> waiting = frame(true);
  EXPECT_EQ(stats.static_shadow_redraws, 0) << "the waiting car was taken into the kept map";
  EXPECT_GE(stats.shadow_casters, 1) << "the waiting car is drawn over the copy";
  EXPECT_LE(stats.shadow_casters, 2) << "once into each map, and nothing else";
  EXPECT_LT(differing(waiting, frame(false)), 20);
  for (int step = 1; step <= 5; ++step) {
    SCOPED_TRACE(step);
    const FrameStats leaving = drive(0.0f + 0.5f * static_cast<float>(step));
    EXPECT_EQ(leaving.static_shadow_redraws, 0) << "driving off redrew the kept map";
  }
}

}  // namespace
}  // namespace rr::render
