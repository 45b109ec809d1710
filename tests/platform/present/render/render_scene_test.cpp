// The renderer in the engine, headless: render assets and components from scene files, what
// the presentation makes of them, and that a headless run opens no window.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/render/presentation.h"
#include "platform/present/render/render_components.h"
#include "platform/scene/scene_file.h"

namespace rr {
namespace {

// Runs the engine with a presentation that has no window and checks what scene files, components
// and settings turn into inside the renderer. Most tests start here: the component types are
// registered first, then the presentation is handed to the engine, and the raw pointer passed back
// stays good only while the returned engine lives. Because sync_headless is set, components are
// mirrored into the renderer when a frame runs, so tests change a component, call run_frame and
// then read the renderer through the component's handle. Render settings are read straight after
// the load, and the asset tests need no presentation.
std::unique_ptr<Engine> headless_engine(Presentation*& presentation) {
  register_render_components();
  auto engine = std::make_unique<Engine>();
  PresentationOptions options;
  options.headless = true;
  options.sync_headless = true;
  presentation = &engine->add_system(Presentation::create(*engine, options));
  return engine;
}

// The counts in the tests depend on this scene: two cameras give two views, and Box, Behind and
// Marks give three renderer objects. Behind lies at z -50, at the back of a camera at z -5 that
// looks along +z, yet it still counts, since object_count tells what exists and not what is drawn.
// Cube, Sphere and Default are used without being declared under "assets".
const char* kScene = R"({
  "assets": {
    "material": {"Red": {"color": "#ff0000", "emissive": [0.2, 0, 0]}},
    "render_texture": {"Map": {"width": 64, "height": 32}}
  },
  "objects": [
    {"name": "Cam", "tag": "MainCamera", "position": [0, 1, -5],
     "components": [{"type": "Camera", "fieldOfView": 70}]},
    {"name": "MapCam", "position": [0, 50, 0], "rotation": [90, 0, 0],
     "components": [{"type": "Camera", "targetTexture": "Map", "depth": -5}]},
    {"name": "Box", "position": [0, 0, 5],
     "components": [{"type": "MeshRenderer", "mesh": "Cube", "material": "Red"}]},
    {"name": "Behind", "position": [0, 0, -50],
     "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "Default"}]},
    {"name": "Brake", "position": [1, 0, 4],
     "components": [{"type": "Light", "lightType": "point", "color": [1, 0, 0], "intensity": 2}]},
    {"name": "Sun", "rotation": [50, 30, 0], "components": [{"type": "Light", "lightType": "directional"}]},
    {"name": "Smoke", "components": [{"type": "ParticleEmitter", "rate": 50, "lifetime": 2}]},
    {"name": "Marks", "components": [{"type": "DynamicMesh"}]}
  ]
})";

TEST(RenderScene, ComponentsBecomeRendererObjectsHeadless) {
  LogMute quiet;
  Presentation* p = nullptr;
  auto engine = headless_engine(p);
  std::string error;
  ASSERT_TRUE(load_scene_text(*engine, kScene, "test.json", error)) << error;
  engine->run_frame(1.0f / 60);
  engine->run_frame(1.0f / 60);

  render::Renderer& r = p->renderer();
  EXPECT_TRUE(r.is_null());
  EXPECT_EQ(r.stats().views, 2) << "the map camera and the main camera";
  EXPECT_EQ(r.object_count(), 3u) << "two mesh renderers and the dynamic mesh";
  // MapCam is a camera too, with a target texture and a lower depth, so the name check below shows
  // that the right one of the two was picked.
  Camera* main = Camera::main(*engine);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->object().name, "Cam");
  EXPECT_FLOAT_EQ(main->fieldOfView, 70.0f);

  Light* brake = engine->find("Brake")->get_component<Light>();
  ASSERT_NE(r.point_light(brake->handle), nullptr);
  EXPECT_FLOAT_EQ(r.point_light(brake->handle)->intensity, 2.0f);
  brake->intensity = 0.5f;
  engine->run_frame(1.0f / 60);
  EXPECT_FLOAT_EQ(r.point_light(brake->handle)->intensity, 0.5f) << "intensity written by game code shows";
  // The id is copied before the light is disabled, so that the later lookup asks for the same
  // light whatever the component does with its own handle.
  const render::PointLightId lamp = brake->handle;
  brake->set_enabled(false);
  engine->run_frame(1.0f / 60);
  EXPECT_EQ(r.point_light(lamp), nullptr) << "a disabled light is gone";

  // The environment holds the direction in which the light travels, not the direction towards the
  // sun. With unit vectors a flipped sign would give a distance of 2, far outside the tolerance.
  const Vec3 sun_forward = engine->find("Sun")->transform().forward();
  EXPECT_NEAR(glm::distance(r.environment().sun_direction, sun_forward), 0.0f, 1e-5f);

  auto* smoke = engine->find("Smoke")->get_component<ParticleEmitter>();
  ASSERT_NE(r.particles(smoke->handle), nullptr);
  // Four frames of 1/60 s have run by now, so a rate of 50 per second comes to about 3.3
  // particles, and with a lifetime of 2 s none has expired yet.
  EXPECT_GT(r.particles(smoke->handle)->particles().size(), 0u);
  engine->clock().pause_for_page();
  const std::size_t before = r.particles(smoke->handle)->particles().size();
  // Half a second at a rate of 50 would add about 25 particles, so an equal count cannot come from
  // too short a step.
  engine->run_frame(0.5f);
  EXPECT_EQ(r.particles(smoke->handle)->particles().size(), before) << "a pause freezes the smoke";
  engine->clock().resume();

  auto* box = engine->find("Box")->get_component<MeshRenderer>();
  const render::ObjectId box_object = box->handle;
  // Deactivating the object, and not the component, must also take the mesh out of the renderer;
  // Behind and Marks are the two that remain.
  box->object().set_active(false);
  engine->run_frame(1.0f / 60);
  EXPECT_FALSE(r.object_exists(box_object));
  EXPECT_EQ(r.object_count(), 2u);
}

TEST(RenderScene, PresentationAddedLaterTakesOverWhatIsThere) {
  register_render_components();
  Engine engine;
  // Cube and Default are looked up below before any presentation has been created, so the built-in
  // assets are put in by hand first.
  add_builtin_render_assets(engine);
  SceneObject& box = engine.create_object("Box");
  box.transform().set_position({0, 0, 5});
  auto& mr = box.add_component<MeshRenderer>();
  mr.mesh.assign("Cube", engine.assets().find("Cube"));
  mr.material.assign("Default", engine.assets().find("Default"));
  engine.create_object("Cam").add_component<Camera>();
  engine.run_frame(1.0f / 60);  // no presentation yet: nothing happens, nothing breaks
  PresentationOptions options;
  options.headless = true;
  options.sync_headless = true;
  Presentation& p = engine.add_system(Presentation::create(engine, options));
  engine.run_frame(1.0f / 60);
  // The camera sits at the origin looking along +z, so the box at z 5 is in view.
  EXPECT_EQ(p.renderer().stats().objects_drawn, 1);
  EXPECT_NE(Camera::main(engine), nullptr);
  box.transform().set_position({0, 0, -5});
  engine.run_frame(1.0f / 60);
  EXPECT_EQ(p.renderer().stats().objects_drawn, 0) << "moved behind the camera: culled";
}

TEST(RenderScene, DynamicMeshUploadsOnlyGoodData) {
  LogCapture capture;
  LogMute quiet;
  Presentation* p = nullptr;
  auto engine = headless_engine(p);
  auto& dm = engine->create_object("Marks").add_component<DynamicMesh>();
  engine->run_frame(1.0f / 60);
  dm.mesh = render::make_plane({1, 1});
  // One vertex is pulled out to z 5, beyond the extent of a one by one plane, so the bounds tell
  // whether the edited data arrived.
  dm.mesh.positions.front().z = 5.0f;
  dm.mark_changed();
  engine->run_frame(1.0f / 60);
  EXPECT_EQ(p->renderer().mesh_bounds(dm.mesh_handle).max.z, 5.0f);
  // A whole triangle is appended, so the index count stays a multiple of three and the 77, past
  // the plane's last vertex, is what is wrong. The bad data stays in dm.mesh; the renderer keeps
  // what it had under the same handle.
  dm.mesh.indices.insert(dm.mesh.indices.end(), {0, 1, 77});
  dm.mark_changed();
  engine->run_frame(1.0f / 60);
  EXPECT_EQ(p->renderer().mesh_bounds(dm.mesh_handle).max.z, 5.0f) << "the last good mesh stays";
  EXPECT_TRUE(capture.contains(LogLevel::error, "index out of range"));
}

TEST(RenderScene, HeadlessOpensNoWindow) {
  Presentation* p = nullptr;
  auto engine = headless_engine(p);
  engine->create_object("Cam").add_component<Camera>();
  for (int i = 0; i < 3; ++i) engine->run_frame(1.0f / 60);
  EXPECT_TRUE(p->window().is_null());
  // SDL keeps this state for the whole process, so the check also fails if another test in the
  // same binary leaves the video subsystem initialised.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  std::string error;
  EXPECT_FALSE(p->capture_now("unused.png", &error));
}

// Without sync_headless the same scene still loads and runs, but the renderer holds 0 objects and
// 0 views, where the first test gets 3 and 2.
TEST(RenderScene, HeadlessGameRunGivesTheRendererNothing) {
  LogMute quiet;
  register_render_components();
  Engine engine;
  PresentationOptions options;
  options.headless = true;  // as the game's headless run has it
  Presentation& p = engine.add_system(Presentation::create(engine, options));
  std::string error;
  ASSERT_TRUE(load_scene_text(engine, kScene, "test.json", error)) << error;
  for (int i = 0; i < 3; ++i) engine.run_frame(1.0f / 60);
  EXPECT_EQ(p.renderer().object_count(), 0u) << "no scene sync";
  EXPECT_EQ(p.renderer().stats().views, 0) << "no culling";
}

TEST(RenderScene, ScreenshotRequestHeadlessQuitsWithFailure) {
  LogMute quiet;
  Presentation* p = nullptr;
  auto engine = headless_engine(p);
  // The request is for the second frame: the first must pass without a quit, and the second tries
  // the capture, fails and asks the engine to stop with status 1.
  p->capture_at_frame("unused.png", 2);
  engine->run_frame(1.0f / 60);
  EXPECT_FALSE(engine->quit_requested());
  engine->run_frame(1.0f / 60);
  EXPECT_TRUE(engine->quit_requested());
  EXPECT_EQ(engine->exit_status(), 1) << "nothing could be written without a screen";
}

TEST(RenderScene, RenderSettingsSetSkyAndFogAndAreChecked) {
  LogMute quiet;
  Presentation* p = nullptr;
  auto engine = headless_engine(p);
  std::string error;
  // No frame is run before the checks, because the settings reach the environment during the load
  // itself.
  ASSERT_TRUE(load_scene_text(*engine, R"({"settings": {"render": {"fogEnd": 250, "skyZenith": [0.1, 0.2, 0.9]}}})",
                              "sky.json", error)) << error;
  EXPECT_FLOAT_EQ(p->renderer().environment().fog_end, 250.0f);
  EXPECT_FLOAT_EQ(p->renderer().environment().sky_zenith.z, 0.9f);
  // A known key with a value out of range is refused here and an unknown key below; both errors
  // must name the key so that the scene's author can find it.
  EXPECT_FALSE(load_scene_text(*engine, R"({"settings": {"render": {"fogEnd": -1}}})", "bad.json", error));
  EXPECT_NE(error.find("fogEnd"), std::string::npos) << error;
  EXPECT_FALSE(load_scene_text(*engine, R"({"settings": {"render": {"haze": 1}}})", "bad.json", error));
  EXPECT_NE(error.find("unknown setting \"haze\""), std::string::npos) << error;
  EXPECT_FLOAT_EQ(p->renderer().environment().fog_end, 250.0f) << "a refused file changes nothing";
}

TEST(RenderScene, DisplaySettingsAreKeptClampedAndOutliveScenes) {
  Presentation* p = nullptr;
  auto engine = headless_engine(p);
  struct Case {
    float asked, kept;
    const char* why;
  };
  // The kept range is 0.5 to 1, so 0.2 becomes 0.5 and 1.5 becomes 1. NaN needs a row of its own,
  // because every ordered comparison with it is false and a plain clamp would let it through.
  const Case cases[] = {
      {0.75f, 0.75f, "a choice of the settings page"},
      {0.5f, 0.5f, "the lowest choice"},
      {0.2f, 0.5f, "below half the picture is unreadable"},
      {1.5f, 1.0f, "never more pixels than the window"},
      {std::nanf(""), 1.0f, "a broken value falls back to full resolution"},
  };
  for (const Case& c : cases) {
    p->set_render_scale(c.asked);
    EXPECT_FLOAT_EQ(p->render_scale(), c.kept) << c.why;
  }
  // 0.75 differs from the full resolution of 1, so a reset to that during the load or unload would
  // show.
  p->set_render_scale(0.75f);
  p->set_shadows_enabled(false);
  std::string error;
  ASSERT_TRUE(load_scene_text(*engine, kScene, "scene.json", error)) << error;
  engine->run_frame(1.0f / 60);
  // Systems are told of the unload while the scene's objects still exist, and the objects are
  // destroyed after that.
  engine->notify_scene_unload();
  engine->destroy_scene_objects();
  EXPECT_FLOAT_EQ(p->render_scale(), 0.75f) << "the player's choice, not the scene's";
  EXPECT_FALSE(p->shadows_enabled());
}

// One refused description: the JSON put under "assets", a piece of text the error must contain,
// and the label shown when the row fails.
struct BadAsset {
  const char* assets;
  const char* message;
  const char* why;
};

const BadAsset kBadAssets[] = {
    {R"({"mesh": {"Blob": {"shape": "blob"}}})", "unknown shape \"blob\"", "shape not known"},
    {R"({"mesh": {"Road": {"shape": "road", "points": [[0, 0, 0]]}}})", "at least two", "a road of one point"},
    {R"({"mesh": {"Box": {"size": [1, 2]}}})", "array of 3 numbers", "a size of two numbers"},
    {R"({"material": {"M": {"colour": [1, 0, 0]}}})", "unknown key \"colour\"", "a misspelt key"},
    {R"({"material": {"M": {"color": "#12"}}})", "#rrggbb", "a short colour"},
    {R"({"material": {"M": {"blend": "multiply"}}})", "unknown blend", "blend not known"},
    {R"({"texture": {"T": {"procedural": "marble"}}})", "unknown procedural texture", "texture not known"},
    {R"({"render_texture": {"R": {"width": 0}}})", "from 1 to 8192", "zero width"},
};

TEST(RenderAssets, BadDescriptionsAreRefusedByNameAndNothingLoads) {
  register_render_components();
  for (const BadAsset& c : kBadAssets) {
    SCOPED_TRACE(c.why);
    // Each row gets a fresh engine, so assets or objects from an earlier row cannot affect the
    // result.
    Engine engine;
    // The object "Kept" is valid by itself, so its absence afterwards shows that a bad asset stops
    // the whole file.
    const std::string text = std::string(R"({"assets": )") + c.assets +
                             R"(, "objects": [{"name": "Kept", "components": []}]})";
    std::string error;
    EXPECT_FALSE(load_scene_text(engine, text, "bad.json", error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find("bad.json"), std::string::npos) << error;
    EXPECT_EQ(engine.find("Kept"), nullptr) << "nothing half-loaded";
  }
}

// The factories are called directly, without an engine. A road of two points has four vertices,
// two for each point. In "#ff800080" the second pair is green and the fourth is alpha, both 0x80,
// so each becomes 128/255, about 0.502, with no colour-space conversion. The material's texture is
// checked by name, as no texture called "windows" has been made at that point.
TEST(RenderAssets, GoodDescriptionsGiveWhatTheySay) {
  const auto road = make_mesh_asset("R", {{"shape", "road"}, {"points", {{0, 0, 0}, {0, 0, 10}}}, {"width", 6}});
  EXPECT_EQ(road->data.vertex_count(), 4u);
  const auto m = make_material_asset("M", {{"color", "#ff800080"}, {"texture", "windows"}, {"blend", "transparent"}});
  EXPECT_NEAR(m->material.color.y, 128.0f / 255.0f, 1e-4f);
  EXPECT_NEAR(m->material.color.w, 128.0f / 255.0f, 1e-4f);
  EXPECT_EQ(m->texture_name, "windows");
  EXPECT_EQ(m->material.blend, render::BlendMode::transparent);
  const auto t = make_texture_asset("T", {{"procedural", "windows"}, {"size", 32}, {"columns", 2}});
  EXPECT_EQ(t->image.width, 32);
}

}  // namespace
}  // namespace rr
