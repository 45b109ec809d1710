// The renderer for real: an SDL window under the test X server, the demo scene drawn by the GL
// renderer, the pixels read back and checked where the objects stand; the settings page's
// choices, texture offsets, the sun-side split and point lights seen on the screen. Writes
// render_window_test.png into the build folder for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/present/render/coordinates.h"
#include "render_window_fixture.h"

namespace rr::testing {
namespace {

// Draws the mini-map camera's picture into the upper left corner in the UI pass, as the level's
// overlay does: left 0.03, top 0.05, width 0.18, height 0.28 of the screen.
class MiniMapOverlay : public Component {
 public:
  void on_ui() override {
    Presentation* p = Presentation::of(engine());
    const Vec2 screen = engine().input().screen_size();
    p->draw_texture(engine().assets().find("MiniMap").get(), engine().assets().find("MiniMapFrame").get(),
                    {0.03f * screen.x, 0.05f * screen.y, 0.18f * screen.x, 0.28f * screen.y});
  }
};

TEST_F(Window, DemoSceneShowsItsObjectsWhereTheyStand) {
  std::string error;
  const std::string path = source_dir() + "/assets/scenes/present_demo.json";
  ASSERT_TRUE(load_scene_text(*engine, read_file(path), "assets/scenes/present_demo.json", error)) << error;
  registry().add<MiniMapOverlay>("MiniMapOverlay");
  engine->create_object("Overlay").add_component<MiniMapOverlay>();
  const std::string shot = std::string(RINGROAD_BINARY_DIR) + "/render_window_test.png";
  std::filesystem::remove(shot);
  presentation->keep_last_frame(true);
  presentation->capture_at_frame(shot, 8);
  for (int i = 0; i < 8 && !engine->quit_requested(); ++i) engine->run_frame(1.0f / 60);
  ASSERT_TRUE(engine->quit_requested()) << "the screenshot ends the run";
  EXPECT_EQ(engine->exit_status(), 0);
  EXPECT_GT(std::filesystem::file_size(shot), 10000u) << "a real picture, not an empty file";

  const std::vector<std::uint8_t>& rgba = presentation->last_frame();
  const glm::ivec2 size = presentation->last_frame_size();
  ASSERT_EQ(rgba.size(), static_cast<std::size_t>(size.x) * size.y * 4);

  // Not blank: plenty of different colours.
  std::vector<bool> seen(4096);
  int distinct = 0;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const int key = (rgba[i] >> 4) << 8 | (rgba[i + 1] >> 4) << 4 | (rgba[i + 2] >> 4);
    if (!seen[key]) seen[key] = true, ++distinct;
  }
  EXPECT_GT(distinct, 150);

  // Each coloured object shows its colour where the camera projects its centre.
  Camera* camera = Camera::main(*engine);
  ASSERT_NE(camera, nullptr);
  render::CameraView view;
  view.position = camera->transform().position();
  view.rotation = camera->transform().rotation();
  view.vertical_fov = camera->fieldOfView;
  const glm::mat4 clip = render::Renderer::clip_matrix(view, static_cast<float>(size.x) / static_cast<float>(size.y));
  auto pixel_of = [&](const char* name) {
    const glm::vec4 p = render::project_point(clip, engine->find(name)->transform().position());
    EXPECT_GT(p.w, 0.0f) << name;
    return glm::ivec2(static_cast<int>((p.x * 0.5f + 0.5f) * static_cast<float>(size.x)),
                      static_cast<int>((0.5f - p.y * 0.5f) * static_cast<float>(size.y)));
  };
  struct Expect {
    const char* object;
    int channel;  // 0 red, 1 green, 2 blue: the one that must stand out
    int side;  // -1 left of centre, 0 at the centre, 1 right of it
  };
  for (const Expect& e : {Expect{"RedBox", 0, -1}, Expect{"GreenBall", 1, 0}, Expect{"BlueDrum", 2, 1}}) {
    SCOPED_TRACE(e.object);
    const glm::ivec2 at = pixel_of(e.object);
    const int centre = size.x / 2, margin = size.x / 20;
    EXPECT_EQ(at.x < centre - margin ? -1 : (at.x > centre + margin ? 1 : 0), e.side) << at.x;
    const Rgb c = average(rgba, size.x, at.x, at.y, 6);
    const int channels[3] = {c.r, c.g, c.b};
    for (int other = 0; other < 3; ++other) {
      if (other == e.channel) continue;
      EXPECT_GT(channels[e.channel], channels[other] + 40) << c.r << " " << c.g << " " << c.b;
    }
  }
  const Rgb sky = average(rgba, size.x, size.x / 2, 20, 4);
  EXPECT_GT(sky.b, sky.r + 30) << "blue sky at the top";
  const glm::ivec2 lamp = pixel_of("BrakeLight");
  const Rgb glow = average(rgba, size.x, lamp.x, lamp.y, 1);
  EXPECT_GT(glow.r, 220) << "the brake light glows";

  EXPECT_GT(presentation->renderer().stats().particles, 0) << "the exhaust smokes";
  EXPECT_EQ(presentation->renderer().stats().halos, 2) << "one lamp, seen by both cameras";

  // A light at intensity 0 shows nothing: no glow where the brake light was.
  engine->find("BrakeLight")->get_component<Light>()->intensity = 0.0f;
  engine->run_frame(1.0f / 60);
  EXPECT_EQ(presentation->renderer().stats().halos, 0);
  const Rgb dark = average(presentation->last_frame(), size.x, lamp.x, lamp.y, 1);
  EXPECT_LT(dark.r + dark.g + dark.b, glow.r + glow.g + glow.b - 60) << "dimmer without the glow";

  // The mini-map corner shows the scene from above, the right way round: +x to the right and
  // +z (ahead) at the top, so the red box is left of the blue drum and the ring above the ball.
  struct Blob {
    double x = 0, y = 0;
    int count = 0;
    void add(int px, int py) { x += px, y += py, ++count; }
    glm::dvec2 centre() const { return count ? glm::dvec2(x / count, y / count) : glm::dvec2(0); }
  } red, green, blue, gold;
  const std::vector<std::uint8_t>& now = presentation->last_frame();
  const int x0 = static_cast<int>(0.03f * size.x), y0 = static_cast<int>(0.05f * size.y);
  for (int y = y0; y < y0 + static_cast<int>(0.28f * size.y); ++y)
    for (int x = x0; x < x0 + static_cast<int>(0.18f * size.x); ++x) {
      const std::uint8_t* p = &now[(static_cast<std::size_t>(y) * size.x + x) * 4];
      if (p[0] > 150 && p[1] > 120 && p[2] < 90) gold.add(x, y);
      else if (p[0] > p[1] + 60 && p[0] > p[2] + 60) red.add(x, y);
      else if (p[1] > p[0] + 60 && p[1] > p[2] + 60 && p[1] > 150) green.add(x, y);
      else if (p[2] > p[0] + 60 && p[2] > p[1] + 30) blue.add(x, y);
    }
  ASSERT_GT(red.count, 30);
  ASSERT_GT(green.count, 30);
  ASSERT_GT(blue.count, 30);
  ASSERT_GT(gold.count, 30);
  EXPECT_LT(red.centre().x, green.centre().x);
  EXPECT_LT(green.centre().x, blue.centre().x);
  EXPECT_LT(gold.centre().y, green.centre().y) << "ahead is up on the map";
}

// The settings page's choices, seen on the screen: half the resolution still fills the whole
// window with the same picture, and without shadows the ground they fell on is brighter.
TEST_F(Window, RenderScaleFillsTheWindowAndShadowsOffRemovesTheShadow) {
  std::string error;
  const std::string path = source_dir() + "/assets/scenes/present_demo.json";
  ASSERT_TRUE(load_scene_text(*engine, read_file(path), "assets/scenes/present_demo.json", error)) << error;
  presentation->keep_last_frame(true);
  for (int i = 0; i < 4; ++i) engine->run_frame(1.0f / 60);
  const std::vector<std::uint8_t> full = presentation->last_frame();
  const glm::ivec2 size = presentation->last_frame_size();

  presentation->set_render_scale(0.5f);
  engine->run_frame(1.0f / 60);
  const std::vector<std::uint8_t> half = presentation->last_frame();
  ASSERT_EQ(presentation->last_frame_size(), size) << "the window keeps its size";
  // Each quarter of the screen shows what it showed at full resolution: a picture drawn
  // into one corner only would leave three quarters wrong.
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE(q);
    const int cx = (q % 2) * size.x / 2 + size.x / 4, cy = (q / 2) * size.y / 2 + size.y / 4;
    const Rgb a = average(full, size.x, cx, cy, size.y / 5), b = average(half, size.x, cx, cy, size.y / 5);
    EXPECT_LT(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 24);
  }
  long changed = 0;
  for (std::size_t i = 0; i < full.size(); i += 4)
    changed += std::abs(full[i] - half[i]) + std::abs(full[i + 1] - half[i + 1]) > 60;
  EXPECT_GT(changed, 0) << "the half-resolution picture is softer, so not the same pixels";
  EXPECT_LT(changed, static_cast<long>(full.size() / 4 / 20)) << "but the same picture";

  presentation->set_render_scale(1.0f);
  presentation->set_shadows_enabled(false);
  engine->run_frame(1.0f / 60);
  const std::vector<std::uint8_t> unshadowed = presentation->last_frame();
  long brighter = 0, darker = 0;
  for (std::size_t i = 0; i < full.size(); i += 4) {
    const int d = (unshadowed[i] + unshadowed[i + 1] + unshadowed[i + 2]) - (full[i] + full[i + 1] + full[i + 2]);
    brighter += d > 45;
    darker += d < -45;
  }
  EXPECT_GT(brighter, 2000) << "the shadows on the ground are gone";
  EXPECT_LT(darker, brighter / 5) << "and nothing else changed much (the smoke moves)";
  presentation->set_shadows_enabled(true);
  engine->run_frame(1.0f / 60);
  long back = 0;
  for (std::size_t i = 0; i < full.size(); i += 4) {
    const std::vector<std::uint8_t>& now = presentation->last_frame();
    back += std::abs((now[i] + now[i + 1] + now[i + 2]) - (full[i] + full[i + 1] + full[i + 2])) > 45;
  }
  EXPECT_LT(back, brighter / 5) << "shadows on again bring them back";
}

// What this GL cannot give (here a render texture beyond its largest size) is said once in the
// game's log, at the error level and naming the renderer, where captures and mutes see it; the
// scene goes on drawing.
TEST_F(Window, ARenderTextureThisGlCannotHoldIsRefusedInTheLog) {
  std::string error;
  const std::string path = source_dir() + "/assets/scenes/present_demo.json";
  ASSERT_TRUE(load_scene_text(*engine, read_file(path), "assets/scenes/present_demo.json", error)) << error;
  presentation->keep_last_frame(true);
  LogCapture log;
  LogMute quiet;
  const render::RenderTextureId refused = presentation->renderer().create_render_texture(1 << 15, 1 << 15);
  EXPECT_FALSE(refused);
  EXPECT_TRUE(log.has_line("render: render texture 32768x32768 is not usable on this GL; not created"));
  EXPECT_EQ(log.count(LogLevel::error), 1);
  engine->run_frame(1.0f / 60);
  EXPECT_GT(presentation->renderer().stats().objects_drawn, 0);
}

// A material's texture offset moves its picture: half a texture width shows a different picture,
// a whole width the same one again (a looping scroll joins without a jump).
TEST_F(Window, TextureOffsetScrollsTheMaterialsPicture) {
  std::string error;
  ASSERT_TRUE(load_scene_text(*engine, R"({
    "assets": {"material": {"Board": {"texture": "windows", "uvScale": [2, 2], "unlit": true}}},
    "objects": [
      {"name": "Cam", "tag": "MainCamera", "position": [0, 0, -3], "components": [{"type": "Camera", "fieldOfView": 60}]},
      {"name": "Board", "scale": [4, 4, 0.1], "components": [{"type": "MeshRenderer", "mesh": "Cube", "material": "Board"}]}
    ]})", "offset.json", error)) << error;
  presentation->keep_last_frame(true);
  auto material = engine->assets().find_as<MaterialAsset>("Board");
  ASSERT_NE(material, nullptr);
  auto frame_at = [&](glm::vec2 offset) {
    material->material.uv_offset = offset;
    engine->run_frame(1.0f / 60);
    return presentation->last_frame();
  };
  auto differing = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    long n = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) n += std::abs(a[i] - b[i]) + std::abs(a[i + 2] - b[i + 2]) > 60;
    return n;
  };
  const std::vector<std::uint8_t> still = frame_at({0, 0});
  const long pixels = static_cast<long>(still.size() / 4);
  struct Case {
    glm::vec2 offset;
    bool moved;
    const char* why;
  };
  const Case cases[] = {
      {{0.5f, 0.0f}, true, "half a texture across: windows where the wall was"},
      {{0.0f, 0.25f}, true, "a quarter up"},
      {{1.0f, 0.0f}, false, "a whole width: the same picture, so a loop has no jump"},
      {{-2.0f, 1.0f}, false, "whole widths either way"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const long n = differing(still, frame_at(c.offset));
    if (c.moved) EXPECT_GT(n, pixels / 50);
    else EXPECT_LT(n, pixels / 200);
  }
}

// Flat-faced meshes draw their faces toward the sun and away from it by two programs (only the
// first looks the shadow map up). The picture must be the one drawn in a single pass: no face
// lost or doubled, including faces edge-on to the sun, on boxes turned every way, a smooth ball
// (drawn in one pass) and shadows on the ground.
TEST_F(Window, SunSideSplitDrawsTheSamePicture) {
  std::string error;
  ASSERT_TRUE(load_scene_text(*engine, R"({
    "assets": {"material": {"Stone": {"color": "#c8b090"}, "Brick": {"color": "#b05030"},
                            "Grass": {"color": "#60a040"}, "Ball": {"color": "#3070d0"}},
               "mesh": {"Field": {"shape": "plane", "size": [80, 80]}}},
    "objects": [
      {"name": "Cam", "tag": "MainCamera", "position": [-4, 7, -16], "rotation": [22, 18, 0],
       "components": [{"type": "Camera", "fieldOfView": 60}]},
      {"name": "Sun", "rotation": [40, 90, 0], "components": [{"type": "Light", "lightType": "directional"}]},
      {"name": "Field", "components": [{"type": "MeshRenderer", "mesh": "Field", "material": "Grass"}]},
      {"name": "Block", "position": [-3, 2, 0], "scale": [3, 4, 3],
       "components": [{"type": "MeshRenderer", "mesh": "Cube", "material": "Stone"}]},
      {"name": "Turned", "position": [3, 1.5, 2], "rotation": [0, 45, 0], "scale": [2, 3, 4],
       "components": [{"type": "MeshRenderer", "mesh": "Cube", "material": "Brick"}]},
      {"name": "Tipped", "position": [0, 3, 8], "rotation": [30, 20, 60], "scale": [2, 2, 2],
       "components": [{"type": "MeshRenderer", "mesh": "Cube", "material": "Stone"}]},
      {"name": "Ball", "position": [6, 1, -4], "scale": [2, 2, 2],
       "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "Ball"}]}
    ]})", "sun_side.json", error)) << error;
  presentation->keep_last_frame(true);
  render::RenderSettings& settings = presentation->renderer().settings();
  auto frame = [&](bool split) {
    settings.split_sun_faces = split;
    engine->run_frame(1.0f / 60);
    return presentation->last_frame();
  };
  frame(false);  // the shadow map of the settled boxes is drawn once, then kept for both frames
  const std::vector<std::uint8_t> single = frame(false);
  const int single_calls = presentation->renderer().stats().draw_calls;
  const std::vector<std::uint8_t> split = frame(true);
  EXPECT_GT(presentation->renderer().stats().draw_calls, single_calls) << "the split drew the boxes twice";
  presentation->capture_now(std::string(RINGROAD_BINARY_DIR) + "/render_window_test_sun_side.png");
  ASSERT_EQ(single.size(), split.size());
  EXPECT_LT(differing_pixels(single, split, 6), 20) << "a lost face would show the sky or the ground behind it";

  settings.shadows = false;
  const std::vector<std::uint8_t> unshadowed = frame(true);
  settings.shadows = true;
  long shadowed = 0;
  for (std::size_t i = 0; i < split.size(); i += 4)
    shadowed += (unshadowed[i] + unshadowed[i + 1] + unshadowed[i + 2]) - (split[i] + split[i + 1] + split[i + 2]) > 45;
  EXPECT_GT(shadowed, 2000) << "the compared pictures had shadows on the ground";
}

// Two brake-light-like lamps by a box on a wide field, a third lamp far across the field, and a
// row of posts running off into the distance: lights reach only the objects within their range
// and only their part of the screen, specks are not drawn, and the picture stays the same.
TEST_F(Window, PointLightsLightOnlyWhatTheyReachAndSpecksAreLeftOut) {
  std::string error;
  std::string posts;
  for (int i = 0; i < 12; ++i)
    posts += R"(,{"name": "Post)" + std::to_string(i) + R"(", "position": [)" + std::to_string(-30 + i * 5) +
             R"(, 0.5, 380], "scale": [0.2, 1, 0.2], "components": [{"type": "MeshRenderer", "mesh": "Cube", "material": "Stone"}]})";
  ASSERT_TRUE(load_scene_text(*engine, R"({
    "assets": {"material": {"Stone": {"color": "#c8b090"}, "Grass": {"color": "#60a040"}},
               "mesh": {"Field": {"shape": "plane", "size": [400, 800]}, "Stub": {"shape": "box"}}},
    "objects": [
      {"name": "Cam", "tag": "MainCamera", "position": [0, 5, -30], "rotation": [10, 0, 0],
       "components": [{"type": "Camera", "fieldOfView": 60, "farClipPlane": 1000}]},
      {"name": "Sun", "rotation": [40, 90, 0], "components": [{"type": "Light", "lightType": "directional", "intensity": 0.6}]},
      {"name": "Field", "components": [{"type": "MeshRenderer", "mesh": "Field", "material": "Grass"}]},
      {"name": "Box", "position": [0, 1, 0], "scale": [2, 2, 4],
       "components": [{"type": "MeshRenderer", "mesh": "Cube", "material": "Stone"}]},
      {"name": "NearStub", "position": [-4, 0.5, -10],
       "components": [{"type": "MeshRenderer", "mesh": "Stub", "material": "Stone"}]},
      {"name": "FarStub", "position": [4, 0.5, 60],
       "components": [{"type": "MeshRenderer", "mesh": "Stub", "material": "Stone"}]},
      {"name": "Far", "position": [30, 1, 40], "scale": [2, 2, 2],
       "components": [{"type": "MeshRenderer", "mesh": "Cube", "material": "Stone"}]},
      {"name": "LampL", "position": [-0.7, 0.6, -2.2],
       "components": [{"type": "Light", "color": "#ff2020", "intensity": 8, "range": 5, "haloSize": 0}]},
      {"name": "LampR", "position": [0.7, 0.6, -2.2],
       "components": [{"type": "Light", "color": "#ff2020", "intensity": 8, "range": 5, "haloSize": 0}]},
      {"name": "Lamp3", "position": [-20, 2, 30],
       "components": [{"type": "Light", "color": "#ffffff", "intensity": 4, "range": 8, "haloSize": 0}]})" +
                                           posts + "]}",
                              "lights.json", error))
      << error;
  // Its own limit: about 54 pixels near, 12 far (at 720 lines).
  engine->assets().find_as<MeshAsset>("Stub")->hidden_below_pixels = 30.0f;
  presentation->keep_last_frame(true);
  render::RenderSettings& settings = presentation->renderer().settings();
  auto frame = [&](bool lists, float min_pixels) {
    settings.light_lists = lists;
    settings.min_object_pixels = min_pixels;
    engine->run_frame(1.0f / 60);
    engine->run_frame(1.0f / 60);
    return presentation->last_frame();
  };
  auto differing = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return differing_pixels(a, b, 6);
  };
  const std::vector<std::uint8_t> everywhere = frame(false, 0.0f);
  const render::FrameStats all_lit = presentation->renderer().stats();
  const std::vector<std::uint8_t> listed = frame(true, 0.0f);
  const render::FrameStats listed_stats = presentation->renderer().stats();
  presentation->capture_now(std::string(RINGROAD_BINARY_DIR) + "/render_window_test_light_lists.png");
  ASSERT_EQ(everywhere.size(), listed.size());
  EXPECT_LT(differing(everywhere, listed), 20) << "lights cut short or missing";
  EXPECT_EQ(all_lit.lit_objects, all_lit.objects_drawn) << "without lists every object is lit";
  EXPECT_EQ(listed_stats.lit_objects, 2) << "the field (by all three lamps) and the box by the red ones";
  EXPECT_GE(listed_stats.light_scissors, 1) << "the field is lit only under its lamps";

  for (const char* lamp : {"LampL", "LampR", "Lamp3"}) engine->find(lamp)->get_component<Light>()->intensity = 0.001f;
  const std::vector<std::uint8_t> dark = frame(true, 0.0f);
  EXPECT_EQ(presentation->renderer().stats().lit_objects, 0) << "lamps too faint to show light nothing";
  EXPECT_GT(differing(dark, listed), 500) << "the lamps lit a visible patch";

  const std::vector<std::uint8_t> culled = frame(true, 2.0f);
  EXPECT_EQ(presentation->renderer().stats().tiny_objects, 13) << "the far posts are specks, the far stub under its own limit";
  const std::vector<std::uint8_t> kept = frame(true, 0.0f);
  EXPECT_EQ(presentation->renderer().stats().tiny_objects, 1) << "the mesh's own limit holds alone";
  EXPECT_LT(differing(culled, kept), 40) << "specks at most";
}

// Six lamps in a row over a field, each with its own pool: the field is reached by more lamps
// than the shader's few-light slots hold, and every one of them still lights its pool, with six
// lamps on and with four (the smaller program).
TEST_F(Window, EveryLampReachingAnObjectLightsIt) {
  std::string error;
  std::string lamps;
  for (int i = 0; i < 6; ++i)
    lamps += R"(,{"name": "Lamp)" + std::to_string(i) + R"(", "position": [)" + std::to_string(-15 + i * 6) +
             R"(, 1, 0], "components": [{"type": "Light", "color": "#ffe0a0", "intensity": 3, "range": 4, "haloSize": 0}]})";
  ASSERT_TRUE(load_scene_text(*engine, R"({
    "assets": {"material": {"Grass": {"color": "#60a040"}}, "mesh": {"Field": {"shape": "plane", "size": [60, 60]}}},
    "objects": [
      {"name": "Cam", "tag": "MainCamera", "position": [0, 22, -6], "rotation": [75, 0, 0],
       "components": [{"type": "Camera", "fieldOfView": 60}]},
      {"name": "Sun", "rotation": [40, 90, 0], "components": [{"type": "Light", "lightType": "directional", "intensity": 0.4}]},
      {"name": "Field", "components": [{"type": "MeshRenderer", "mesh": "Field", "material": "Grass"}]})" +
                                           lamps + "]}",
                              "lamps.json", error))
      << error;
  presentation->keep_last_frame(true);
  auto set_on = [&](int lamp, bool on) {
    engine->find("Lamp" + std::to_string(lamp))->get_component<Light>()->intensity = on ? 3.0f : 0.0f;
  };
  auto frame = [&] {
    engine->run_frame(1.0f / 60);
    engine->run_frame(1.0f / 60);
    return presentation->last_frame();
  };
  struct Case {
    std::vector<int> on;
    const char* why;
  };
  const Case cases[] = {
      {{0, 1, 2, 3, 4, 5}, "more lamps than the few-light slots: the eight-slot program"},
      {{0, 2, 3, 5}, "four lamps: the four-slot program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (int lamp = 0; lamp < 6; ++lamp) set_on(lamp, std::find(c.on.begin(), c.on.end(), lamp) != c.on.end());
    const std::vector<std::uint8_t> all = frame();
    EXPECT_EQ(presentation->renderer().stats().lit_objects, 1) << "the field";
    for (int lamp : c.on) {
      SCOPED_TRACE("lamp " + std::to_string(lamp));
      set_on(lamp, false);
      EXPECT_GT(differing_pixels(all, frame(), 6), 300) << "its pool went dark with it";
      set_on(lamp, true);
    }
  }
}

}  // namespace
}  // namespace rr::testing
