#pragma once
// The presentation system: the window and the renderer in the engine's frame.
//
//   on_frame_begin  pump the window's events into the input state (keys, mouse, wheel, touches;
//                   the screen size), halting here while the window is minimised (the app-pause
//                   hook runs on entering and leaving that state; the audio mute hook too)
//   on_render       after the UI pass: render-texture cameras, then the screen cameras by depth,
//                   then the queued texture rectangles and the UI's ImGui draw data; a requested
//                   screenshot is taken; the frame is presented at the app's target frame rate
// Headless (no window) it uses the null window and renderer: same bookkeeping, no SDL video,
// no GL. Add it before the UI system, so the UI's frame sees this frame's screen size.
//
// Wiring in the app, in short:
//   auto& present = engine.add_system(Presentation::create(engine, {headless, window_options}, &error));
//   auto& ui = engine.add_system(std::make_unique<UiSystem>(...));
//   ui.set_bridge({.begin_frame = [&] { present.begin_ui_frame(); },
//                  .texture = [&](std::string_view n) { return present.imgui_texture(n); },
//                  .draw_texture = [&](const Asset* t, const Asset* m, Vec4 r) { present.draw_texture(t, m, r); }});
//   present.set_ui_draw_data([&] { return ui.draw_data(); });
//   present.window().set_audio_mute_hook([&](bool muted) { audio.set_output_muted(muted); });
//   if (screenshot) present.capture_at_frame(file, frames);   // --screenshot FILE --frames N
//   while (!engine.quit_requested()) { present.halt_while_minimised(); engine.run_frame(dt); }
// Scenes name the built-in render assets (render_assets.h), which this system adds to the
// engine; a headless run without this system must call add_builtin_render_assets itself.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/math.h"
#include "platform/core/system.h"
#include "platform/present/render/renderer.h"
#include "platform/present/render/window.h"

struct ImDrawData;

namespace rr {

class Engine;
class Asset;
class Camera;
class Component;
class DynamicMesh;
class SceneObject;
class Light;
class MeshRenderer;
struct MaterialAsset;
struct MeshAsset;

struct PresentationOptions {
  bool headless = false;
  // Headless, nothing is seen: frames skip the scene sync and the culling. Tests that look at what
  // the renderer is given turn them back on.
  bool sync_headless = false;
  render::WindowOptions window;
};

class Presentation : public EngineSystem {
 public:
  // Opens the window and the renderer, or their null forms when headless. Null with `error` set
  // when a window was asked for and cannot be had.
  static std::unique_ptr<Presentation> create(Engine& engine, const PresentationOptions& options,
                                              std::string* error = nullptr);
  Presentation(Engine& engine, std::unique_ptr<render::Window> window,
               std::unique_ptr<render::Renderer> renderer);
  ~Presentation() override;
  static Presentation* of(const Engine& engine);

  render::Window& window() { return *window_; }
  render::Renderer& renderer() { return *renderer_; }
  bool headless() const { return renderer_->is_null(); }
  void set_sync_headless(bool sync) { sync_headless_ = sync; }
  // Frames are drawn (a window, or headless with the sync asked for): effects need stepping.
  bool draws_frames() const { return !headless() || sync_headless_; }
  // Where a point on `object` is drawn this frame: shifted with the body that carries it between
  // physics steps (call after the frame's steps).
  Vec3 drawn_point(const SceneObject& object, const Vec3& point);

  void on_frame_begin(Engine& engine) override;
  // While minimised (and pausing is on), blocks until the window is back; false when it was
  // closed meanwhile. on_frame_begin does this too; a main loop that calls it before reading
  // its clock keeps the pause out of the next frame's time.
  bool halt_while_minimised();
  void on_render(Engine& engine) override;
  void on_app_pause(Engine& engine, bool paused) override;
  void on_scene_unload(Engine& engine) override;
  // In a window, a new scene waits behind a loading page while the renderer prepares its
  // programs (see Engine::hold_scene_start), so its first frames build none.
  void on_scene_loaded(Engine& engine) override;
  // The sky, fog and ambient light of the loaded scene (its "render" settings); the sun comes
  // from its directional light. A scene without them gets the defaults back.
  void set_scene_environment(const render::Environment& environment);

  // --- the player's display settings ---------------------------------------------------------
  // The 3D scene is drawn at this part of the window's size and upscaled; the UI stays sharp.
  // Clamped to 0.5 .. 1 (the settings page offers 50, 75 and 100 %). Kept across scenes.
  void set_render_scale(float scale);
  float render_scale() const { return renderer_->settings().render_scale; }
  // Off removes the sun's shadows everywhere (no shadow pass). Kept across scenes.
  void set_shadows_enabled(bool enabled) { renderer_->settings().shadows = enabled; }
  bool shadows_enabled() const { return renderer_->settings().shadows; }
  void set_anti_aliasing(bool enabled) { renderer_->settings().anti_aliasing = enabled; }
  bool anti_aliasing() const { return renderer_->settings().anti_aliasing; }

  // --- screenshots -------------------------------------------------------------------------
  // At the end of frame `frame` (the engine's frame count), writes what the player sees as a
  // PNG and asks the engine to quit: status 0, or 1 when it could not be written (logged).
  void capture_at_frame(std::string path, std::uint64_t frame);
  // Writes the frame drawn so far (call from on_render's end or after it). False headless.
  bool capture_now(const std::string& path, std::string* error = nullptr);
  // The pixels of the last presented frame (RGBA, top row first), kept when asked for.
  void keep_last_frame(bool keep) { keep_last_frame_ = keep; }
  const std::vector<std::uint8_t>& last_frame() const { return last_frame_; }
  glm::ivec2 last_frame_size() const { return last_frame_size_; }

  // --- what the UI pass needs -------------------------------------------------------------------
  // Where the frame's ImGui draw data comes from (the UI system's draw_data()).
  void set_ui_draw_data(std::function<ImDrawData*()> source) { ui_draw_data_ = std::move(source); }
  void begin_ui_frame() { renderer_->begin_ui_frame(); }
  void shutdown_ui() { renderer_->shutdown_ui(); }
  // ImGui's texture id for a texture or render texture known by name, or null.
  void* imgui_texture(std::string_view name);
  // Queues a texture drawn with a material into a pixel rectangle (x, y from the top left).
  void draw_texture(const Asset* texture, const Asset* material, const Vec4& rect_pixels);

  // --- for the components ----------------------------------------------------------------------
  // Cameras, lights, mesh renderers and dynamic meshes join while enabled, so a frame visits
  // only them, not every component of the scene.
  void attach(Component& component);
  void detach(Component& component);
  const std::vector<Camera*>& cameras() const { return cameras_; }
  render::MeshId mesh_handle(MeshAsset& mesh);
  render::MaterialId material_handle(MaterialAsset& material);
  render::TextureId texture_handle(const Asset* texture);

 private:
  void sync_scene(Engine& engine);
  void draw_preparing_frame(Engine& engine);
  void finish_frame(Engine& engine);  // the UI pass, screenshots, the swap
  static constexpr double kPreparingBudgetSeconds = 0.02;
  int frames_since_prepared_ = 1;  // frames drawn since the last loading-page frame
  void feed(const union SDL_Event& event);

  Engine& engine_;
  std::unique_ptr<render::Window> window_;
  std::unique_ptr<render::Renderer> renderer_;
  std::function<ImDrawData*()> ui_draw_data_;
  std::string screenshot_path_;
  std::uint64_t screenshot_frame_ = 0;
  bool keep_last_frame_ = false;
  bool sync_headless_ = false;
  std::vector<std::uint8_t> last_frame_;
  glm::ivec2 last_frame_size_{0, 0};
  std::uint64_t render_serial_ = 0;
  std::vector<Camera*> cameras_;          // enabled ones
  std::vector<Camera*> camera_order_;     // this frame's drawing order
  std::vector<Light*> lights_;
  std::vector<MeshRenderer*> mesh_renderers_;
  std::vector<DynamicMesh*> dynamic_meshes_;
  render::Environment default_environment_;
};

}  // namespace rr
