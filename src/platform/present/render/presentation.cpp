/*
 * Connects the engine to the window and the renderer: window events become input, and the enabled
 * cameras, lights and meshes become renderer objects and views. A frame starts in on_frame_begin,
 * which polls the window; on_render then syncs the scene, draws the cameras in order and ends in
 * finish_frame with the UI, any screenshot and the present. While renderer programs are still
 * being built, on_render shows a preparing frame instead of the cameras. Renderer handles are
 * cached in the assets and components and made on first use. Objects carried by a physics body are
 * drawn with that body's shift between steps.
 */
#include "platform/present/render/presentation.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/step_interpolation.h"
#include "platform/present/render/render_components.h"

namespace rr {

namespace {

// SDL scancodes (the key's place on the keyboard, whatever the layout) to the game's keys.
Key key_of(SDL_Scancode code) {
  // The range mappings rely on Key listing letters, digits 1 to 9 and function keys consecutively,
  // as SDL does. SDL puts 0 after 9, so 0 is handled in the switch.
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
    return static_cast<Key>(static_cast<int>(Key::A) + (code - SDL_SCANCODE_A));
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
    return static_cast<Key>(static_cast<int>(Key::Digit1) + (code - SDL_SCANCODE_1));
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
    return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDL_SCANCODE_F1));
  switch (code) {
    case SDL_SCANCODE_0: return Key::Digit0;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return Key::Return;
    // Android's back button arrives as AC_BACK and so acts as Escape.
    case SDL_SCANCODE_ESCAPE: case SDL_SCANCODE_AC_BACK: return Key::Escape;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT: return Key::RightShift;
    case SDL_SCANCODE_LCTRL: return Key::LeftCtrl;
    case SDL_SCANCODE_RCTRL: return Key::RightCtrl;
    case SDL_SCANCODE_LALT: return Key::LeftAlt;
    case SDL_SCANCODE_RALT: return Key::RightAlt;
    case SDL_SCANCODE_UP: return Key::Up;
    case SDL_SCANCODE_DOWN: return Key::Down;
    case SDL_SCANCODE_LEFT: return Key::Left;
    case SDL_SCANCODE_RIGHT: return Key::Right;
    case SDL_SCANCODE_MINUS: return Key::Minus;
    case SDL_SCANCODE_EQUALS: return Key::Equals;
    case SDL_SCANCODE_COMMA: return Key::Comma;
    case SDL_SCANCODE_PERIOD: return Key::Period;
    case SDL_SCANCODE_PAGEUP: return Key::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
    default: return Key::Unknown;
  }
}

// SDL counts left, middle, right, while the input state takes 0 for left, 1 for right and 2 for
// middle. Other buttons give -1, which feed() does not pass on as a press.
int mouse_button_of(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

// A point is scaled, then rotated, then moved, since the rightmost matrix applies first. With
// scale 2 and position x = 5, a point at x = 1 lands at 7; moving before scaling would give 12.
glm::mat4 world_matrix(const Transform& t) {
  return glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation()) *
         glm::scale(glm::mat4(1.0f), t.lossy_scale());
}

// The shift of the body that carries `object` between physics steps this frame, or null when it is
// drawn where it is. The carrier is looked for again only when the object's transform (`version`)
// or the set of bodies changed since `place` was last written.
const StepInterpolation::Shift* carrier_shift(const StepInterpolation* steps, const SceneObject& object,
                                              std::uint64_t version, DrawnPlace& place) {
  if (!steps) return nullptr;
  // `version` is compared here but not stored. The callers write place.version afterwards, because
  // sync_scene still needs the old value to decide whether a mesh gets a new matrix.
  if (version != place.version || steps->bodies() != place.bodies) {
    place.carrier = steps->carrier_of(object);
    place.bodies = steps->bodies();
  }
  if (place.carrier == StepInterpolation::kNone) return nullptr;
  const StepInterpolation::Shift& shift = steps->shift(place.carrier);
  // A body that does not move this frame counts as no shift, which spares its riders a new matrix.
  return shift.moves ? &shift : nullptr;
}

// The shift multiplies from the left, so it acts in world space on the object as already placed.
glm::mat4 drawn_matrix(const Transform& t, const StepInterpolation::Shift* shift) {
  return shift ? shift->matrix() * world_matrix(t) : world_matrix(t);
}

}  // namespace

// Headless creation uses the null window and renderer and has no failure path. Otherwise the
// window is opened first, because the GL renderer needs its context; a failure returns null and
// puts the reason in `error` when one was given.
std::unique_ptr<Presentation> Presentation::create(Engine& engine, const PresentationOptions& options,
                                                   std::string* error) {
  if (options.headless) {
    auto presentation = std::make_unique<Presentation>(engine, render::make_null_window(options.window),
                                                       render::make_null_renderer());
    presentation->set_sync_headless(options.sync_headless);
    return presentation;
  }
  std::string why;
  auto window = render::open_sdl_window(options.window, &why);
  if (!window) {
    if (error) *error = why;
    return nullptr;
  }
  auto renderer = render::make_gl_renderer(&why);
  if (!renderer) {
    if (error) *error = why;
    return nullptr;
  }
  // The plain pointer stays good after the window is moved into the Presentation, since moving a
  // unique_ptr leaves its object in place. The destructor drops the renderer, which was given this
  // callback, before the window.
  render::Window* helper_source = window.get();
  renderer->use_helper_contexts([helper_source] { return helper_source->create_helper_context(); });
  return std::make_unique<Presentation>(engine, std::move(window), std::move(renderer));
}

Presentation::Presentation(Engine& engine, std::unique_ptr<render::Window> window,
                           std::unique_ptr<render::Renderer> renderer)
    : engine_(engine), window_(std::move(window)), renderer_(std::move(renderer)) {
  // Taken before any scene can change the environment: on_scene_unload goes back to this copy, and
  // sync_scene takes the sun from it when no directional light is enabled.
  default_environment_ = renderer_->environment();
  add_builtin_render_assets(engine);
  window_->add_event_listener([this](const SDL_Event& event) { feed(event); });
  window_->add_pause_listener([this](bool paused) { engine_.set_app_paused(paused); });
  // Components enabled before this system existed join now.
  for (Camera* c : engine.find_objects_of_type<Camera>()) attach(*c);
  for (Light* c : engine.find_objects_of_type<Light>()) attach(*c);
  for (MeshRenderer* c : engine.find_objects_of_type<MeshRenderer>()) attach(*c);
  for (DynamicMesh* c : engine.find_objects_of_type<DynamicMesh>()) attach(*c);
}

namespace {

template <class T>
void add_once(std::vector<T*>& list, T* item) {
  // A component attached twice must stay listed once, or it would be synced or drawn twice a
  // frame.
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <class T>
void remove_from(std::vector<T*>& list, T* item) {
  // Removing an item that is not listed does nothing. Otherwise the last item fills the gap:
  // taking B out of A, B, C, D leaves A, D, C.
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return;
  *it = list.back();  // order does not matter: cameras are sorted each frame
  list.pop_back();
}

}  // namespace

// Components of other types are ignored. sync_scene loops directly over these lists, so attaching
// or detaching during it would invalidate its iterators.
void Presentation::attach(Component& c) {
  if (auto* camera = dynamic_cast<Camera*>(&c)) add_once(cameras_, camera);
  else if (auto* light = dynamic_cast<Light*>(&c)) add_once(lights_, light);
  else if (auto* mesh = dynamic_cast<MeshRenderer*>(&c)) add_once(mesh_renderers_, mesh);
  else if (auto* dynamic = dynamic_cast<DynamicMesh*>(&c)) add_once(dynamic_meshes_, dynamic);
}

// The lists hold plain pointers, so this must run while the component is still whole. Once
// destruction has reached its base class the casts no longer match, and the stale pointer would
// stay listed.
void Presentation::detach(Component& c) {
  if (auto* camera = dynamic_cast<Camera*>(&c)) remove_from(cameras_, camera);
  else if (auto* light = dynamic_cast<Light*>(&c)) remove_from(lights_, light);
  else if (auto* mesh = dynamic_cast<MeshRenderer*>(&c)) remove_from(mesh_renderers_, mesh);
  else if (auto* dynamic = dynamic_cast<DynamicMesh*>(&c)) remove_from(dynamic_meshes_, dynamic);
}

Presentation::~Presentation() {
  // The renderer's GL objects go while the window's context still exists.
  renderer_.reset();
  window_.reset();
}

Presentation* Presentation::of(const Engine& engine) { return engine.system<Presentation>(); }

void Presentation::feed(const SDL_Event& event) {
  InputState& input = engine_.input();
  const glm::ivec2 pixels = window_->drawable_size();
  const glm::ivec2 units = window_->window_size();
  // On a high-density screen a window of 800 x 600 units may have 1600 x 1200 pixels, so the scale
  // is 2 and the mouse at (100, 50) becomes (200, 1100). A window of zero size falls back to 1
  // rather than dividing by zero.
  const glm::vec2 scale(units.x > 0 ? static_cast<float>(pixels.x) / static_cast<float>(units.x) : 1.0f,
                        units.y > 0 ? static_cast<float>(pixels.y) / static_cast<float>(units.y) : 1.0f);
  // Window units, origin top left, to the input state's pixels, origin bottom left.
  auto to_pixels = [&](float x, float y) {
    return Vec2(x * scale.x, static_cast<float>(pixels.y) - y * scale.y);
  };
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // A held key repeats its down event; the input state hears of the first press and the
      // release.
      if (event.key.repeat) break;
      const Key key = key_of(event.key.keysym.scancode);
      if (key != Key::Unknown) input.set_key(key, event.type == SDL_KEYDOWN);
      break;
    }
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;  // touches arrive as fingers
      input.set_mouse_position(to_pixels(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.which == SDL_TOUCH_MOUSEID) break;
      const int button = mouse_button_of(event.button.button);
      // The position is set before the button, so a press is registered where it happened even if
      // no motion event came first.
      input.set_mouse_position(to_pixels(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
      if (button >= 0) input.set_mouse_button(button, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_MOUSEWHEEL:
      input.add_scroll(event.wheel.preciseY);
      break;
    // Typed text comes by its own event because it follows the keyboard layout, while key_of goes
    // by the key's place.
    case SDL_TEXTINPUT:
      input.add_text(event.text.text);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL gives finger positions as fractions of the window from the top left, so the unit scale
      // is not used. On 1000 x 2000 pixels, (0.25, 0.25) becomes (250, 1500).
      const Vec2 at(event.tfinger.x * static_cast<float>(pixels.x), (1.0f - event.tfinger.y) * static_cast<float>(pixels.y));
      // Keeping the low 31 bits of SDL's 64-bit id makes the int non-negative.
      const int finger = static_cast<int>(event.tfinger.fingerId & 0x7fffffff);
      if (event.type == SDL_FINGERDOWN) input.touch_down(finger, at);
      else if (event.type == SDL_FINGERMOTION) input.touch_move(finger, at);
      else input.touch_up(finger, at);
      break;
    }
    case SDL_WINDOWEVENT:
      // Key releases go to another window once focus is lost, so held keys would otherwise stay
      // down.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.release_all();
      break;
    default:
      break;
  }
}

// Polling comes before the size is read, so a resize that arrives with these events, or during the
// halt, already counts for this frame's screen size.
void Presentation::on_frame_begin(Engine& engine) {
  window_->set_target_frame_rate(engine.clock().target_frame_rate);
  if (!window_->poll_events()) engine.request_quit(0);
  // Minimised: the loop halts here until the window is back (the pause hooks ran on the way).
  if (!halt_while_minimised()) engine.request_quit(0);
  const glm::ivec2 size = window_->drawable_size();
  engine.input().set_screen_size(Vec2(size));
}

// False means that the window was closed while minimised, or the wait otherwise ended without it
// coming back; the caller then quits.
bool Presentation::halt_while_minimised() {
  if (!window_->paused()) return true;
  return window_->wait_while_paused();
}

// Nothing is needed here, since on_render checks the window's paused state itself.
void Presentation::on_app_pause(Engine&, bool) {}

// Puts back the environment and the two shadow settings, so that one scene's choices do not carry
// over into the next. Other settings, such as the render scale, stay as they are.
void Presentation::on_scene_unload(Engine&) {
  set_scene_environment(default_environment_);
  renderer_->settings().shadow_distance = render::RenderSettings{}.shadow_distance;
  renderer_->settings().shadow_map_size = render::RenderSettings{}.shadow_map_size;
}

// Holds the start at progress 0 until draw_preparing_frame releases it. Headless runs are left out
// because on_render may return before it gets there, and the hold would then not end.
void Presentation::on_scene_loaded(Engine& engine) {
  if (!headless()) engine.hold_scene_start(0.0f);
}

void Presentation::set_scene_environment(const render::Environment& environment) {
  render::Environment& e = renderer_->environment();
  // This has to be a copy, because `e` refers to the renderer's own environment and the next
  // assignment overwrites it.
  const render::Environment sun = e;  // the sun follows the scene's directional light each frame
  e = environment;
  e.sun_direction = sun.sun_direction;
  e.sun_color = sun.sun_color;
  e.sun_intensity = sun.sun_intensity;
}

render::MeshId Presentation::mesh_handle(MeshAsset& mesh) {
  // The owner is compared first, since a handle from another renderer could happen to match an
  // existing mesh in this one. While the handle is valid, later changes to mesh.data are not
  // uploaded.
  if (mesh.handle_owner != renderer_.get() || !renderer_->mesh_exists(mesh.handle)) {
    mesh.handle = renderer_->create_mesh(mesh.data);
    mesh.handle_owner = renderer_.get();
    if (mesh.hidden_below_pixels > 0.0f) renderer_->set_mesh_hidden_below(mesh.handle, mesh.hidden_below_pixels);
    if (!mesh.coarse.positions.empty()) {
      mesh.coarse_handle = renderer_->create_mesh(mesh.coarse);
      // The detail levels form a chain: full to middle to coarse, or full straight to coarse
      // without a middle mesh. A middle mesh is used only when there is a coarse one too.
      if (!mesh.middle.positions.empty()) {
        mesh.middle_handle = renderer_->create_mesh(mesh.middle);
        renderer_->set_mesh_lod(mesh.handle, mesh.middle_handle, MeshAsset::kMiddleBelowPixels);
        renderer_->set_mesh_lod(mesh.middle_handle, mesh.coarse_handle);
      } else {
        renderer_->set_mesh_lod(mesh.handle, mesh.coarse_handle);
      }
    }
  }
  return mesh.handle;
}

// Returns an empty id for null and for assets that are neither kind of texture, as the casts then
// give null. For a render texture the asset's handle names the target, while the returned id is
// its colour texture; on_render makes use of both.
render::TextureId Presentation::texture_handle(const Asset* asset) {
  if (auto* t = dynamic_cast<const TextureAsset*>(asset)) {
    auto* texture = const_cast<TextureAsset*>(t);
    if (texture->handle_owner != renderer_.get()) {
      texture->handle = renderer_->create_texture(texture->image);
      texture->handle_owner = renderer_.get();
    }
    return texture->handle;
  }
  if (auto* rt = dynamic_cast<const RenderTextureAsset*>(asset)) {
    auto* target = const_cast<RenderTextureAsset*>(rt);
    if (target->handle_owner != renderer_.get()) {
      target->handle = renderer_->create_render_texture(target->width, target->height);
      target->handle_owner = renderer_.get();
    }
    return renderer_->render_texture_color(target->handle);
  }
  return {};
}

render::MaterialId Presentation::material_handle(MaterialAsset& asset) {
  // render_serial_ goes up once per sync_scene, so later requests for the same material in between
  // return here. A change made after the push therefore waits for the next sync.
  if (asset.handle_owner == renderer_.get() && asset.pushed_in_frame == render_serial_ &&
      renderer_->material(asset.handle))
    return asset.handle;
  asset.pushed_in_frame = render_serial_;
  // Works on a copy, so the texture id found below is not written into the asset's own material.
  render::Material m = asset.material;
  if (!asset.texture_name.empty()) {
    const auto texture = engine_.assets().find(asset.texture_name);
    m.texture = texture_handle(texture.get());
    // The error is logged once per asset, but the lookup is repeated at each push, so a texture
    // added later is still picked up.
    if (!m.texture && !asset.reported_missing_texture) {
      log::error("material {}: no texture named \"{}\"; drawn in its colour only", asset.name, asset.texture_name);
      asset.reported_missing_texture = true;
    }
  }
  // An existing material is overwritten in place, which keeps its id valid for the objects that
  // already use it.
  if (asset.handle_owner != renderer_.get() || !renderer_->material(asset.handle)) {
    asset.handle = renderer_->create_material(m);
    asset.handle_owner = renderer_.get();
  } else {
    *renderer_->material(asset.handle) = m;  // game code may have changed it
  }
  return asset.handle;
}

void* Presentation::imgui_texture(std::string_view name) {
  const auto asset = engine_.assets().find(name);
  return renderer_->imgui_texture(texture_handle(asset.get()));
}

void Presentation::draw_texture(const Asset* texture, const Asset* material, const Vec4& rect_pixels) {
  render::MaterialId m;
  // The material is optional: null or another kind of asset leaves `m` as the empty id.
  if (auto* ma = dynamic_cast<const MaterialAsset*>(material)) m = material_handle(*const_cast<MaterialAsset*>(ma));
  renderer_->draw_texture_rect(texture_handle(texture), m, rect_pixels);
}

void Presentation::sync_scene(Engine& engine) {
  render::Renderer& r = *renderer_;
  StepInterpolation* steps = engine.system<StepInterpolation>();
  // Must come before the carrier_shift calls below, which read the shifts for this frame.
  if (steps) steps->prepare_frame(engine.clock().frame_count(), engine.clock().step_fraction());
  // Materials are pushed once per frame however many objects use them.
  ++render_serial_;
  render::Environment& environment = r.environment();
  const bool shadows_setting = environment.shadows;
  // The sun starts from the defaults each time, so switching off the directional light brings the
  // default sun back. With several enabled, the last one in the list decides.
  environment.sun_intensity = default_environment_.sun_intensity;
  environment.sun_direction = default_environment_.sun_direction;
  environment.sun_color = default_environment_.sun_color;
  for (Light* light : lights_) {
    if (!light->is_active_and_enabled()) continue;
    const glm::vec3 color(light->color.r, light->color.g, light->color.b);
    if (light->type == LightType::directional) {
      environment.sun_direction = light->transform().forward();
      environment.sun_color = color;
      environment.sun_intensity = std::max(light->intensity, 0.0f);
      environment.shadows = shadows_setting && light->shadows;
      continue;
    }
    // The light is looked up by handle each frame, and added again if the renderer does not have
    // it.
    render::PointLight* point = r.point_light(light->handle);
    if (!point) {
      light->handle = r.add_point_light({});
      point = r.point_light(light->handle);
    }
    const std::uint64_t version = light->transform().version();
    const StepInterpolation::Shift* shift = carrier_shift(steps, light->object(), version, light->drawn);
    light->drawn.version = version;
    point->position = shift ? shift->point(light->transform().position()) : light->transform().position();
    point->color = color;
    point->intensity = std::max(light->intensity, 0.0f);
    point->range = light->range;
    point->halo_size = light->haloSize;
    const bool spot = light->type == LightType::spot;
    point->cone_outer = spot ? std::clamp(light->spotAngle, 0.0f, 179.0f) : 0.0f;
    // The inner cone cannot exceed the outer: spotAngle 40 with spotInner 60 gives 40 for both.
    // Lights that are not spots get zero for both.
    point->cone_inner = spot ? std::clamp(light->spotInner, 0.0f, point->cone_outer) : 0.0f;
    if (spot) point->direction = light->transform().forward();
    point->wrap = std::clamp(light->wrap, 0.0f, 1.0f);
    const MeshRenderer* stand_in = light->standIn.get();
    point->stand_in = stand_in && stand_in->is_active_and_enabled() ? stand_in->handle : render::ObjectId{};
  }
  environment.shadows = shadows_setting;

  for (MeshRenderer* mr : mesh_renderers_) {
    if (!mr->is_active_and_enabled()) continue;
    // Without a mesh or material the object is removed and its handle cleared, so setting both
    // again later adds a new object.
    if (!mr->mesh || !mr->material) {
      r.remove_object(mr->handle);
      mr->handle = {};
      continue;
    }
    const render::MeshId mesh = mesh_handle(*mr->mesh);
    const render::MaterialId material = material_handle(*mr->material);
    // Only what moved since the last frame (or rides a body between steps) gets a new matrix.
    const std::uint64_t version = mr->transform().version();
    const StepInterpolation::Shift* shift = carrier_shift(steps, mr->object(), version, mr->drawn);
    if (!r.object_exists(mr->handle)) {
      mr->handle = r.add_object(mesh, material, drawn_matrix(mr->transform(), shift));
    } else {
      r.set_mesh(mr->handle, mesh);
      r.set_material(mr->handle, material);
      // `drawn.shifted` covers the frame after a ride ends: the transform may be unchanged and the
      // shift gone, yet one more matrix is needed to put the object back in its unshifted place.
      if (version != mr->drawn.version || shift || mr->drawn.shifted)
        r.set_transform(mr->handle, drawn_matrix(mr->transform(), shift));
    }
    // Stored after the comparison above; any earlier and a moved object would look unchanged.
    mr->drawn.version = version;
    mr->drawn.shifted = shift != nullptr;
    r.set_casts_shadows(mr->handle, mr->castShadows);
    r.set_tint(mr->handle, {mr->tint.r, mr->tint.g, mr->tint.b, mr->tint.a});
  }
  for (DynamicMesh* dm : dynamic_meshes_) {
    if (!dm->is_active_and_enabled()) continue;
    if (!r.mesh_exists(dm->mesh_handle)) {
      dm->mesh_handle = r.create_mesh(dm->mesh, true);
      dm->uploaded_version = dm->version;
    } else if (dm->uploaded_version != dm->version) {
      if (const char* problem = dm->mesh.problem()) {
        log::error("dynamic mesh on {}: {}; keeping the last good mesh", dm->object().path(), problem);
      } else {
        r.update_mesh(dm->mesh_handle, dm->mesh);
      }
      // Advanced even when the mesh was rejected, so a bad version is logged once and not every
      // frame.
      dm->uploaded_version = dm->version;
    }
    const render::MaterialId material = dm->material ? material_handle(*dm->material) : render::MaterialId{};
    const auto skid = engine.assets().find_as<MaterialAsset>("SkidMarks");
    // Without a material of its own, the mesh takes the SkidMarks asset if there is one, else the
    // empty id.
    const render::MaterialId used = material ? material : (skid ? material_handle(*skid) : material);
    if (!r.object_exists(dm->handle)) dm->handle = r.add_object(dm->mesh_handle, used, world_matrix(dm->transform()));
    else {
      r.set_material(dm->handle, used);
      // Sent every frame from the plain world matrix; dynamic meshes take no shift from a body.
      r.set_transform(dm->handle, world_matrix(dm->transform()));
    }
    r.set_casts_shadows(dm->handle, dm->castShadows);
  }
}

void Presentation::on_render(Engine& engine) {
  if (window_->paused()) return;
  if (headless() && !sync_headless_) return;  // nothing is seen: no scene sync, no culling
  const glm::ivec2 size = window_->drawable_size();
  render::Renderer& r = *renderer_;
  r.begin_frame(size.x, size.y);
  sync_scene(engine);
  // The scene's first frame may have made objects at its start (traffic) that need programs
  // not built yet: it goes back behind the loading page until they are, rather than build them
  // as it draws.
  if (!engine.scene_start_held() && frames_since_prepared_++ == 0 && r.programs_wanted())
    engine.hold_scene_start(0.0f);
  if (engine.scene_start_held()) {
    // The counter goes up only in frames that are not held, so setting it to zero makes the first
    // frame after the release ask programs_wanted() again. Later frames skip that question.
    frames_since_prepared_ = 0;
    draw_preparing_frame(engine);
    return;
  }
  const StepInterpolation* steps = engine.system<StepInterpolation>();

  camera_order_.clear();
  for (Camera* c : cameras_)
    if (c->is_active_and_enabled()) camera_order_.push_back(c);
  // Render-texture cameras first (the screen may show their pictures), then by depth; equal
  // depths in creation order.
  std::sort(camera_order_.begin(), camera_order_.end(), [](const Camera* a, const Camera* b) {
    const bool ta = static_cast<bool>(a->targetTexture), tb = static_cast<bool>(b->targetTexture);
    if (ta != tb) return ta;
    if (a->depth != b->depth) return a->depth < b->depth;
    // The tie needs an explicit rule: std::sort does not keep equal items in order, and
    // remove_from reorders cameras_.
    return a->creation_order() < b->creation_order();
  });
  bool screen_drawn = false;
  for (Camera* c : camera_order_) {
    render::CameraView view;
    view.position = c->transform().position();
    view.rotation = c->transform().rotation();
    // A camera on a body, or following one, moves with the body as drawn.
    const SceneObject* followed = c->follows.get();
    const SceneObject* rides = followed ? followed : &c->object();
    // The version belongs to the object that is ridden, not the camera, because that is the object
    // whose carrier is looked up and cached.
    const std::uint64_t version = rides->transform().version();
    if (const StepInterpolation::Shift* shift = carrier_shift(steps, *rides, version, c->drawn)) {
      view.position = shift->point(view.position);
      view.rotation = shift->rotation(view.rotation);
    }
    c->drawn.version = version;
    c->drawn_position = view.position;
    c->drawn_rotation = view.rotation;
    view.vertical_fov = std::clamp(c->fieldOfView, 1.0f, 179.0f);
    view.near_plane = std::max(c->nearClipPlane, 1e-3f);
    // Uses the near plane already raised above, so the range cannot be empty: near -1 and far 0
    // become 0.001 and 0.002.
    view.far_plane = std::max(c->farClipPlane, view.near_plane + 1e-3f);
    view.orthographic = c->orthographic;
    view.orthographic_half_height = c->orthographicSize;
    view.viewport = c->rect;
    // The first camera on the screen clears it even with clearSky off, since otherwise old pixels
    // would show through. Later ones can then draw over its picture.
    view.clear = c->clearSky || (!c->targetTexture && !screen_drawn);
    view.shadows = c->shadows;
    view.particles = c->particles;
    if (c->targetTexture) {
      // Called for its side effect of making the target; the colour texture it returns is not
      // needed here.
      texture_handle(c->targetTexture.get());
      view.target = c->targetTexture->handle;
      if (!view.target) continue;
    } else {
      screen_drawn = true;
    }
    r.render_view(view);
  }
  if (!screen_drawn) {
    // No camera sees the screen: show the sky from the origin rather than last frame's pixels.
    render::CameraView empty;
    empty.far_plane = 1.0f;
    r.render_view(empty);
  }
  finish_frame(engine);
}

void Presentation::draw_preparing_frame(Engine& engine) {
  // The window stays alive (no frame of the game polls it meanwhile); a slice of the programs is
  // built, well inside a frame, and the loading page the UI drew goes on screen.
  if (!window_->poll_events()) engine.request_quit(0);
  // Each call builds one slice and returns the progress so far. Below 1 the hold is renewed with
  // that progress, and the next on_render comes back here.
  const float progress = renderer_->prepare_programs(kPreparingBudgetSeconds);
  if (progress >= 1.0f) engine.release_scene_start();
  else engine.hold_scene_start(progress);
  finish_frame(engine);
}

// The order matters: the UI is drawn before the read-back and the screenshot, so both include it,
// and both come before present(), after which the back buffer's contents are no longer defined.
void Presentation::finish_frame(Engine& engine) {
  render::Renderer& r = *renderer_;
  r.render_ui(ui_draw_data_ ? ui_draw_data_() : nullptr);

  if (keep_last_frame_) r.read_screen(last_frame_, last_frame_size_.x, last_frame_size_.y);
  // With >= a request for a frame already past is met at the next one drawn. The path is cleared
  // afterwards so that it is taken once, and the program is asked to quit with status 0 or 1.
  if (!screenshot_path_.empty() && engine.frame_count() >= screenshot_frame_) {
    std::string error;
    const bool written = capture_now(screenshot_path_, &error);
    if (written) log::info("screenshot {} written at frame {}", screenshot_path_, engine.frame_count());
    else log::error("{}; quitting with status 1", error);
    screenshot_path_.clear();
    engine.request_quit(written ? 0 : 1);
  }
  r.end_frame();
  window_->present();
}

Vec3 Presentation::drawn_point(const SceneObject& object, const Vec3& point) {
  StepInterpolation* steps = engine_.system<StepInterpolation>();
  if (!steps) return point;
  // Prepared here as well, because a caller may ask before sync_scene has run for this frame.
  steps->prepare_frame(engine_.clock().frame_count(), engine_.clock().step_fraction());
  const int carrier = steps->carrier_of(object);
  return carrier == StepInterpolation::kNone ? point : steps->shift(carrier).point(point);
}

void Presentation::set_render_scale(float scale) {
  // A NaN would pass through clamp unchanged, so values that are not finite become 1 first. A
  // finite 0.3 becomes 0.5.
  if (!std::isfinite(scale)) scale = 1.0f;
  renderer_->settings().render_scale = std::clamp(scale, 0.5f, 1.0f);
}

// Holds a single request: a second call replaces the first, and an empty path means none is
// pending.
void Presentation::capture_at_frame(std::string path, std::uint64_t frame) {
  screenshot_path_ = std::move(path);
  screenshot_frame_ = frame;
}

bool Presentation::capture_now(const std::string& path, std::string* error) {
  return renderer_->capture_png(path, error);
}

}  // namespace rr
