// The UI system. Sections: fonts and the ImGui context · widget order and layout · pointer
// routing · the UI pass (drawing, the busy spinner).
#include "platform/present/ui/ui_system.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/present/input/gamepad_input.h"

namespace rr {
namespace {

// ---- fonts and the ImGui context -------------------------------------------------------------

// Baked sizes in screen pixels; text in between is scaled from the next larger one. The largest
// (big readouts and titles) holds plain ASCII only, which keeps the atlas at 1024 x 2048.
constexpr float kFontPixels[] = {18.0f, 36.0f, 72.0f, 120.0f};
constexpr float kLargestWithLatin1 = 72.0f;
constexpr ImWchar kAsciiOnly[] = {0x20, 0x7E, 0};

// One font atlas per font folder for the whole process: every UI system's ImGui context shares
// it, so fonts are rasterised once (tests make many engines). Atlases live until the process
// ends, so a context can never outlive the atlas it draws with.
struct SharedFonts {
  std::unique_ptr<ImFontAtlas> atlas;
  struct Entry {
    float pixels;
    ImFont* regular;
    ImFont* bold;
  };
  std::vector<Entry> entries;
};

const SharedFonts& fonts_from(const std::string& folder) {
  static std::map<std::string, SharedFonts> by_folder;
  SharedFonts& fonts = by_folder[folder];
  if (fonts.atlas) return fonts;
  fonts.atlas = std::make_unique<ImFontAtlas>();
  const auto regular = std::filesystem::path(folder) / "DejaVuSans.ttf";
  const auto bold = std::filesystem::path(folder) / "DejaVuSans-Bold.ttf";
  std::error_code error;
  if (!std::filesystem::is_regular_file(regular, error) || !std::filesystem::is_regular_file(bold, error)) {
    log::error("ui: fonts {} and {} not found; text uses the built-in pixel font", regular.string(), bold.string());
    ImFont* fallback = fonts.atlas->AddFontDefault();
    fonts.entries.push_back({13.0f, fallback, fallback});
  } else {
    for (float pixels : kFontPixels) {
      ImFontConfig config;
      config.OversampleH = pixels < 30.0f ? 2 : 1;  // large sizes need no sub-pixel copies
      config.OversampleV = 1;
      const ImWchar* glyphs = pixels > kLargestWithLatin1 ? kAsciiOnly : fonts.atlas->GetGlyphRangesDefault();
      ImFont* r = fonts.atlas->AddFontFromFileTTF(regular.c_str(), pixels, &config, glyphs);
      ImFont* b = fonts.atlas->AddFontFromFileTTF(bold.c_str(), pixels, &config, glyphs);
      if (r != nullptr) fonts.entries.push_back({pixels, r, b ? b : r});
    }
  }
  fonts.atlas->Build();
  return fonts;
}

Vec2 top_left(Vec2 bottom_left_position, Vec2 screen) { return {bottom_left_position.x, screen.y - bottom_left_position.y}; }

}  // namespace

UiSystem::UiSystem(UiOptions options)
    : options_(std::move(options)), scaling_(options_.scaling), focus_navigation_(options_.focus_navigation) {
  if (!options_.draw) return;  // headless without drawing needs no ImGui at all
  const SharedFonts& fonts = fonts_from(options_.font_folder);
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext(fonts.atlas.get());
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini next to the game
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(screen_.x, screen_.y);
  for (const auto& entry : fonts.entries) fonts_.push_back({entry.pixels, entry.regular, entry.bold});
  if (!fonts_.empty()) io.FontDefault = fonts_.front().regular;
  if (previous != nullptr) ImGui::SetCurrentContext(previous);
}

UiSystem::~UiSystem() {
  if (context_ == nullptr) return;
  if (bridge_.shutdown) {
    ImGui::SetCurrentContext(context_);
    bridge_.shutdown();
  }
  ImGui::DestroyContext(context_);
}

ImFont* UiSystem::font(float pixel_size, bool bold, bool ascii_only) const {
  const FontSize* chosen = nullptr;
  for (const FontSize& entry : fonts_) {
    if (!ascii_only && entry.pixels > kLargestWithLatin1 && chosen != nullptr) break;
    chosen = &entry;
    if (entry.pixels >= pixel_size * 0.9f) break;
  }
  if (chosen == nullptr) return nullptr;
  return bold ? chosen->bold : chosen->regular;
}

void* UiSystem::texture(std::string_view name) const { return bridge_.texture ? bridge_.texture(name) : nullptr; }

// ---- widget order and layout -----------------------------------------------------------------

void UiSystem::add(UiWidget& widget) {
  if (std::find(registered_.begin(), registered_.end(), &widget) != registered_.end()) return;
  registered_.push_back(&widget);
  order_dirty_ = true;
}

void UiSystem::remove(UiWidget& widget) {
  if (hovered_ == &widget) hovered_ = nullptr;
  std::erase(registered_, &widget);
  std::erase(ordered_, &widget);
  order_dirty_ = true;  // children may have cached it as their parent widget
}

void UiSystem::sort_widgets() {
  // Key: the sort order of the widget's top widget, the root's place among the roots, then the
  // child indices down to the widget. Parents come before their children, so layout can follow
  // the order and drawing puts children on top.
  Engine* engine = Engine::current();
  const std::vector<SceneObject*> roots = engine ? engine->roots() : std::vector<SceneObject*>{};
  struct Keyed {
    std::vector<int> key;
    UiWidget* widget;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(registered_.size());
  for (UiWidget* widget : registered_) {
    std::vector<int> path;
    int top_order = widget->sortOrder;
    SceneObject* at = &widget->object();
    widget->parent_widget_ = nullptr;
    while (SceneObject* parent = at->parent()) {
      const auto& siblings = parent->children();
      path.push_back(static_cast<int>(std::find(siblings.begin(), siblings.end(), at) - siblings.begin()));
      if (UiWidget* above = parent->get_component<UiWidget>()) {
        top_order = above->sortOrder;
        if (widget->parent_widget_ == nullptr) widget->parent_widget_ = above;
      }
      at = parent;
    }
    path.push_back(static_cast<int>(std::find(roots.begin(), roots.end(), at) - roots.begin()));
    path.push_back(top_order);
    widget->sorted_parent_ = widget->object().parent();
    widget->sorted_order_ = widget->sortOrder;
    std::reverse(path.begin(), path.end());
    keyed.push_back({std::move(path), widget});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  ordered_.clear();
  for (const Keyed& k : keyed) ordered_.push_back(k.widget);
  order_dirty_ = false;
}

void UiSystem::lay_out(UiWidget& widget, uint64_t frame) {
  if (widget.laid_out_frame_ == frame) return;
  widget.laid_out_frame_ = frame;
  UiRect parent_rect{Vec2(0.0f), screen_ / scale_};
  if (UiWidget* parent_widget = widget.parent_widget_) {
    lay_out(*parent_widget, frame);
    parent_rect = parent_widget->reference_rect_;
  }
  widget.reference_rect_ = place_rect(parent_rect, {widget.anchorMin, widget.anchorMax, widget.pivot,
                                                    widget.anchoredPosition, widget.sizeDelta});
  ScreenQuad& quad = widget.quad_;
  quad.rect = {widget.reference_rect_.min * scale_, widget.reference_rect_.size * scale_};
  quad.pivot_point = quad.rect.min + quad.rect.size * widget.pivot;
  const Transform& transform = widget.object().transform();
  quad.scale = Vec2(transform.local_scale().x, transform.local_scale().y);
  // Most widgets and their parents are not turned: skip the world rotation and the angle
  // conversion for them (the walk reads local rotations only).
  bool turned = false;
  for (const Transform* t = &transform; t != nullptr && !turned; t = t->parent()) {
    turned = std::fabs(t->local_rotation().w) < 0.999999f;
  }
  quad.rotation_degrees = turned ? math::to_euler(transform.rotation()).z : 0.0f;
  widget.screen_scale_ = scale_;
}

void UiSystem::layout(Vec2 screen) {
  if (screen.x > 0.0f && screen.y > 0.0f) screen_ = screen;
  scale_ = canvas_scale(screen_, scaling_);
  // A widget moved to another parent or given another sort order since the last sort.
  for (const UiWidget* widget : ordered_) {
    if (widget->sorted_parent_ != widget->object().parent() || widget->sorted_order_ != widget->sortOrder) {
      order_dirty_ = true;
      break;
    }
  }
  if (order_dirty_) sort_widgets();
  ++layout_frame_;
  for (UiWidget* widget : ordered_) lay_out(*widget, layout_frame_);
}

// ---- pointer routing -------------------------------------------------------------------------

UiWidget* UiSystem::hit_test(Vec2 screen_point) const {
  for (auto it = ordered_.rbegin(); it != ordered_.rend(); ++it) {
    UiWidget* widget = *it;
    if (!widget->raycastTarget || !widget->is_active_and_enabled()) continue;
    if (widget->quad_.contains(screen_point)) return widget;
  }
  return nullptr;
}

SceneObject* UiSystem::handler_object_for(UiWidget& hit) const {
  for (SceneObject* at = &hit.object(); at != nullptr; at = at->parent()) {
    for (const auto& component : at->components()) {
      if (dynamic_cast<PointerHandler*>(component.get()) && component->is_active_and_enabled()) return at;
    }
  }
  return nullptr;
}

template <class F>
void UiSystem::deliver(SceneObject& object, const char* hook, F&& call) {
  // By index: an operation run by the event may add components to the object.
  for (size_t i = 0; i < object.components().size(); ++i) {
    Component* component = object.components()[i].get();
    auto* handler = dynamic_cast<PointerHandler*>(component);
    if (handler == nullptr || !component->is_active_and_enabled()) continue;
    component->engine().guarded(*component, hook, [&] { call(*handler); });
  }
}

UiSystem::Pointer* UiSystem::find_pointer(int id) {
  for (Pointer& pointer : pointers_) {
    if (pointer.id == id) return &pointer;
  }
  return nullptr;
}

void UiSystem::pointer_down(int pointer_id, Vec2 screen_point) {
  if (find_pointer(pointer_id) != nullptr) pointer_up(pointer_id, screen_point);  // a lost release
  Pointer pointer{pointer_id, screen_point, screen_point, {}};
  if (UiWidget* hit = hit_test(screen_point)) {
    if (SceneObject* target = handler_object_for(*hit)) {
      pointer.handler_object = target->ref();
      const PointerEvent event{pointer_id, screen_point, screen_point, Vec2(0.0f)};
      pointers_.push_back(pointer);
      deliver(*target, "on_pointer_down", [&](PointerHandler& h) { h.on_pointer_down(event); });
      return;
    }
  }
  pointers_.push_back(pointer);
}

void UiSystem::pointer_move(int pointer_id, Vec2 screen_point) {
  Pointer* pointer = find_pointer(pointer_id);
  if (pointer == nullptr || pointer->last_position == screen_point) return;
  const PointerEvent event{pointer_id, screen_point, pointer->press_position, screen_point - pointer->last_position};
  pointer->last_position = screen_point;
  if (SceneObject* target = pointer->handler_object.get()) {
    deliver(*target, "on_drag", [&](PointerHandler& h) { h.on_drag(event); });
  }
}

void UiSystem::pointer_up(int pointer_id, Vec2 screen_point) { finish_pointer(pointer_id, screen_point, true); }

void UiSystem::pointer_cancel(int pointer_id) {
  const Pointer* pointer = find_pointer(pointer_id);
  if (pointer == nullptr) return;
  // The input state may still report this finger (and later its end): it is done with here.
  if (pointer_id != kMousePointer) abandoned_touches_.push_back(pointer_id);
  finish_pointer(pointer_id, pointer->last_position, false);
}

void UiSystem::finish_pointer(int pointer_id, Vec2 screen_point, bool may_click) {
  Pointer* found = find_pointer(pointer_id);
  if (found == nullptr) return;
  const Pointer pointer = *found;
  std::erase_if(pointers_, [&](const Pointer& p) { return p.id == pointer_id; });
  SceneObject* target = pointer.handler_object.get();
  if (target == nullptr) return;
  const PointerEvent event{pointer_id, screen_point, pointer.press_position, screen_point - pointer.last_position};
  deliver(*target, "on_pointer_up", [&](PointerHandler& h) { h.on_pointer_up(event); });
  UiWidget* hit = may_click ? hit_test(screen_point) : nullptr;
  if (hit != nullptr && handler_object_for(*hit) == target) {
    deliver(*target, "on_pointer_click", [&](PointerHandler& h) { h.on_pointer_click(event); });
  }
}

UiWidget* UiSystem::click(Vec2 screen_point, int pointer_id) {
  UiWidget* hit = hit_test(screen_point);
  pointer_down(pointer_id, screen_point);
  pointer_up(pointer_id, screen_point);
  return hit;
}

UiWidget* UiSystem::click_on(const UiWidget& widget) {
  const auto corners = widget.screen_quad().corners();
  return click((corners[0] + corners[2]) * 0.5f);
}

void UiSystem::release_all_pointers() {
  while (!pointers_.empty()) pointer_cancel(pointers_.front().id);
  mouse_down_ = false;
  pad_pressed_ = false;
}

void UiSystem::on_input(Engine& engine) {
  const InputState& input = engine.input();
  layout(input.screen_size());
  texture_draws_.clear();
  // Fingers first; the left mouse button stands in for a touch only while no finger is down
  // (a window that also turns touches into mouse events must not press twice).
  for (const Touch& touch : input.touches()) {
    const Vec2 at = top_left(touch.position, screen_);
    const auto abandoned = std::find(abandoned_touches_.begin(), abandoned_touches_.end(), touch.finger_id);
    if (abandoned != abandoned_touches_.end()) {
      // A finger let go of by a cancel: ignored until it lifts (or a new touch takes its id).
      if (touch.phase != TouchPhase::began) {
        if (touch.phase == TouchPhase::ended || touch.phase == TouchPhase::canceled) abandoned_touches_.erase(abandoned);
        continue;
      }
      abandoned_touches_.erase(abandoned);
    }
    switch (touch.phase) {
      case TouchPhase::began:
        pointer_down(touch.finger_id, at);
        break;
      case TouchPhase::moved:
        pointer_move(touch.finger_id, at);
        break;
      case TouchPhase::stationary:
        break;
      case TouchPhase::ended:
        if (find_pointer(touch.finger_id) == nullptr) {
          pointer_down(touch.finger_id, top_left(touch.position - touch.delta, screen_));  // a tap within one frame
        }
        pointer_move(touch.finger_id, at);
        pointer_up(touch.finger_id, at);
        break;
      case TouchPhase::canceled:  // the system took the touch away: let go, but no click
        pointer_cancel(touch.finger_id);
        break;
    }
  }
  update_pad_cursor(engine);
  update_focus(engine);
  if (input.touch_count() > 0) {
    hovered_ = nullptr;
    if (!focus_pressed_) focus_shown_ = false;
    return;
  }
  if (pad_cursor_shown_) {
    hovered_ = hit_test(pad_cursor_);
    return;
  }
  const Vec2 mouse = top_left(input.mouse_position(), screen_);
  hovered_ = hit_test(mouse);
  if ((input.mouse_delta() != Vec2(0.0f) || input.mouse_button_pressed(0)) && !focus_pressed_) focus_shown_ = false;
  if (input.mouse_button_pressed(0)) {
    pointer_down(kMousePointer, mouse);
    mouse_down_ = true;
  }
  if (mouse_down_) pointer_move(kMousePointer, mouse);
  if (input.mouse_button_released(0) && mouse_down_) {
    pointer_up(kMousePointer, mouse);
    mouse_down_ = false;
  }
}

void UiSystem::update_pad_cursor(Engine& engine) {
  const GamepadInput* pads = engine.system<GamepadInput>();
  if (pads == nullptr) return;
  const GamepadSnapshot& pad = pads->snapshot();
  const float dt = engine.clock().unscaled_delta_time();
  // Stick past its dead zone: up to 1 400 reference pixels a second (a screen width in 1.4 s).
  const Vec2 stick(pad.axis(PadAxis::right_x), pad.axis(PadAxis::right_y));
  const float push = glm::length(stick);
  if (push > kStickDeadZone) {
    if (!pad_cursor_shown_) pad_cursor_ = screen_ * 0.5f;
    pad_cursor_shown_ = true;
    pad_idle_seconds_ = 0.0f;
    const float speed = 1400.0f * scale_ * std::min(1.0f, (push - kStickDeadZone) / (1.0f - kStickDeadZone));
    pad_cursor_ = glm::clamp(pad_cursor_ + stick / push * speed * dt, Vec2(0.0f), screen_);
  } else if (!pad_pressed_) {
    pad_idle_seconds_ += dt;
    if (pad_idle_seconds_ > 5.0f) pad_cursor_shown_ = false;
  }
  const bool south = pad.button(PadButton::south);
  if (!pad_pressed_ && south && pad_cursor_shown_) {
    pointer_down(kPadPointer, pad_cursor_);
    pad_pressed_ = true;
  } else if (pad_pressed_) {
    pointer_move(kPadPointer, pad_cursor_);
    if (!south) {
      pointer_up(kPadPointer, pad_cursor_);
      pad_pressed_ = false;
    }
  }
}

// ---- focus navigation ------------------------------------------------------------------------

namespace {

Vec2 centre_of(const UiWidget& widget) {
  const auto corners = widget.screen_quad().corners();
  return (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
}

}  // namespace

void UiSystem::set_focus_navigation(bool on) {
  focus_navigation_ = on;
  if (on) return;
  if (focus_pressed_) pointer_cancel(kFocusPointer);
  focus_pressed_ = false;
  focus_shown_ = false;
  focused_ = nullptr;
}

std::vector<UiButton*> UiSystem::focusable() const {
  std::vector<UiButton*> out;
  for (UiWidget* widget : ordered_) {
    auto* button = dynamic_cast<UiButton*>(widget);
    if (button == nullptr || !button->interactable || !button->is_active_and_enabled()) continue;
    // Only what a finger could press: not covered by a page on top, not scaled to nothing.
    UiWidget* hit = hit_test(centre_of(*button));
    if (hit == nullptr || handler_object_for(*hit) != &button->object()) continue;
    out.push_back(button);
  }
  std::stable_sort(out.begin(), out.end(), [](const UiButton* a, const UiButton* b) {
    const Vec2 pa = centre_of(*a), pb = centre_of(*b);
    if (std::abs(pa.y - pb.y) > 1.0f) return pa.y < pb.y;
    return pa.x < pb.x;
  });
  return out;
}

void UiSystem::update_focus(Engine& engine) {
  if (!focus_navigation_) return;
  const InputState& input = engine.input();
  const std::vector<UiButton*> buttons = focusable();
  const bool still_there = std::find(buttons.begin(), buttons.end(), focused_) != buttons.end();
  if (!still_there) {
    // The focused button went (hidden, disabled, covered): a held press lets go without a
    // click, and the ring moves to the nearest button that is left.
    if (focus_pressed_) pointer_cancel(kFocusPointer);
    focus_pressed_ = false;
    const UiButton* nearest = nullptr;
    if (focused_ != nullptr && focus_shown_) {
      const Vec2 from = focus_point_;
      float best = 0.0f;
      for (const UiButton* b : buttons) {
        const float d = glm::length(centre_of(*b) - from);
        if (nearest == nullptr || d < best) nearest = b, best = d;
      }
    }
    focused_ = nearest;
    if (focused_ == nullptr) focus_shown_ = false;
  }
  if (focused_ != nullptr) focus_point_ = centre_of(*focused_);

  struct Direction {
    Key key;
    Vec2 toward;  // screen pixels, y down
  };
  const Direction directions[] = {{Key::Up, {0, -1}}, {Key::Down, {0, 1}}, {Key::Left, {-1, 0}}, {Key::Right, {1, 0}}};
  for (const Direction& d : directions) {
    if (!input.key_pressed(d.key) || buttons.empty() || focus_pressed_) continue;
    if (focused_ == nullptr) {
      focused_ = buttons.front();
    } else if (focus_shown_) {
      // The nearest button ahead in that direction, straying sideways counting double.
      const Vec2 from = centre_of(*focused_);
      const UiButton* best = nullptr;
      float best_score = 0.0f;
      for (const UiButton* b : buttons) {
        if (b == focused_) continue;
        const Vec2 to = centre_of(*b) - from;
        const float ahead = glm::dot(to, d.toward);
        if (ahead <= 1.0f) continue;
        const float aside = std::abs(to.x * d.toward.y - to.y * d.toward.x);
        const float score = ahead + 2.0f * aside;
        if (best == nullptr || score < best_score) best = b, best_score = score;
      }
      if (best != nullptr) focused_ = best;
    }
    focus_shown_ = true;  // the first press only shows where the focus is
    focus_point_ = centre_of(*focused_);
  }

  const GamepadInput* pads = engine.system<GamepadInput>();
  const bool pad_south = pads != nullptr && !pad_cursor_shown_ && pads->snapshot().button(PadButton::south);
  const bool held = input.key_held(Key::Return) || pad_south;
  if (!focus_pressed_ && held && focused() != nullptr && (input.key_pressed(Key::Return) || pad_south)) {
    pointer_down(kFocusPointer, focus_point_);
    focus_pressed_ = true;
  } else if (focus_pressed_ && !held) {
    pointer_up(kFocusPointer, focus_point_);
    focus_pressed_ = false;
  }
}

void UiSystem::draw_focus_ring() {
  // A bright outline with a dark rim a little outside the button, over everything.
  ImDrawList* list = ImGui::GetForegroundDrawList();
  const auto corners = focused_->screen_quad().corners();
  auto away = [](Vec2 from, Vec2 to) {
    const Vec2 d = from - to;
    const float length = glm::length(d);
    return length > 0.0f ? d / length : Vec2(0.0f);
  };
  ImVec2 points[4];
  for (int i = 0; i < 4; ++i) {
    // Out along both of the corner's edges, so every side stands off the button alike.
    const Vec2 c = corners[i];
    const Vec2 p = c + (away(c, corners[(i + 1) % 4]) + away(c, corners[(i + 3) % 4])) * (10.0f * scale_);
    points[i] = ImVec2(p.x, p.y);
  }
  list->AddPolyline(points, 4, IM_COL32(0, 0, 0, 170), ImDrawFlags_Closed, 12.0f * scale_);
  list->AddPolyline(points, 4, IM_COL32(255, 214, 64, 255), ImDrawFlags_Closed, 7.0f * scale_);
}

void UiSystem::on_scene_unload(Engine&) {
  release_all_pointers();
  scaling_ = options_.scaling;  // the next scene's "ui" settings, if it has any, follow
  set_focus_navigation(options_.focus_navigation);
}

void UiSystem::on_scene_loaded(Engine& engine) {
  // Widgets that were shown before this system was added (an app that adds it late) join now.
  for (UiWidget* widget : engine.find_objects_of_type<UiWidget>()) add(*widget);
}

void UiSystem::on_app_pause(Engine&, bool paused) {
  if (paused) release_all_pointers();
}

// ---- the UI pass -----------------------------------------------------------------------------

void UiSystem::draw_texture(const Asset* texture, const Asset* material, Vec4 rect_pixels) {
  texture_draws_.push_back({texture, material, rect_pixels});
  if (bridge_.draw_texture) bridge_.draw_texture(texture, material, rect_pixels);
}

void UiSystem::on_ui_begin(Engine& engine) {
  if (!options_.draw || context_ == nullptr) return;
  ImGui::SetCurrentContext(context_);
  if (bridge_.begin_frame) bridge_.begin_frame();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(screen_.x, screen_.y);
  io.DeltaTime = std::max(engine.clock().unscaled_delta_time(), 1e-4f);
  spinner_clock_ += engine.clock().unscaled_delta_time();
  ImGui::NewFrame();
  frame_open_ = true;
}

void UiSystem::on_ui_end(Engine& engine) {
  if (!frame_open_) return;
  ImGui::SetCurrentContext(context_);
  // Frame hooks may have changed texts, sizes and transforms since on_input: lay out again.
  layout(engine.input().screen_size());
  if (engine.scene_start_held()) {
    draw_preparing_page(engine.scene_start_progress());
    ImGui::Render();
    frame_open_ = false;
    have_draw_data_ = true;
    return;
  }
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  for (UiWidget* widget : ordered_) {
    if (!widget->is_active_and_enabled()) continue;
    engine.guarded(*widget, "draw", [&] { widget->draw(*list, *this); });
  }
  if (focused()) draw_focus_ring();
  if (pad_cursor_shown_) draw_pad_cursor();
  if (busy_) draw_spinner(spinner_clock_);
  ImGui::Render();
  frame_open_ = false;
  have_draw_data_ = true;
}

void UiSystem::draw_spinner(double seconds) {
  // Twelve dots on a ring with a bright head that goes round once a second, over a dim disc.
  ImDrawList* list = ImGui::GetForegroundDrawList();
  const Vec2 centre = screen_ * 0.5f;
  const float radius = 60.0f * scale_;
  const float dot = 10.0f * scale_;
  list->AddCircleFilled(ImVec2(centre.x, centre.y), radius * 1.6f, IM_COL32(0, 0, 0, 110), 48);
  constexpr int kDots = 12;
  const double turn = seconds - std::floor(seconds);
  const int head = static_cast<int>(turn * kDots) % kDots;
  for (int i = 0; i < kDots; ++i) {
    const float angle = static_cast<float>(i) / kDots * 6.2831853f;
    const int behind = (head - i + kDots) % kDots;  // 0 at the head
    const auto alpha = static_cast<ImU32>(255 - behind * 14);
    list->AddCircleFilled(ImVec2(centre.x + std::sin(angle) * radius, centre.y - std::cos(angle) * radius), dot,
                          IM_COL32(255, 255, 255, alpha), 12);
  }
}

void UiSystem::draw_preparing_page(float progress) {
  // The menu's loading page as it was when the scene was asked for (a dark page, its word in the
  // middle), and under the word a bar that fills as the preparation goes on.
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  list->AddRectFilled(ImVec2(0, 0), ImVec2(screen_.x, screen_.y), IM_COL32(5, 8, 14, 255));
  const char* word = "LOADING...";
  const float pixels = 80.0f * scale_;
  const Vec2 centre = screen_ * 0.5f;
  if (ImFont* f = font(pixels, true, true); f != nullptr && pixels >= 1.0f) {
    const ImVec2 size = f->CalcTextSizeA(pixels, FLT_MAX, 0.0f, word);
    const ImVec2 at(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f);
    const float drop = std::max(1.0f, pixels * 0.04f);
    list->AddText(f, pixels, ImVec2(at.x + drop, at.y + drop), IM_COL32(0, 0, 0, 160), word);
    list->AddText(f, pixels, at, IM_COL32(255, 255, 255, 255), word);
  }
  const float width = 600.0f * scale_, height = 14.0f * scale_;
  const ImVec2 from(centre.x - width * 0.5f, centre.y + 90.0f * scale_);
  const ImVec2 to(from.x + width, from.y + height);
  list->AddRectFilled(from, to, IM_COL32(255, 255, 255, 40), height * 0.5f);
  const float filled = width * std::clamp(progress, 0.0f, 1.0f);
  if (filled > 0.0f)
    list->AddRectFilled(from, ImVec2(from.x + std::max(filled, height), to.y), IM_COL32(255, 214, 64, 255), height * 0.5f);
}

void UiSystem::draw_pad_cursor() {
  // A white ring with a dark rim, so it shows over sky and asphalt alike; filled while pressed.
  ImDrawList* list = ImGui::GetForegroundDrawList();
  const ImVec2 at(pad_cursor_.x, pad_cursor_.y);
  const float radius = 18.0f * scale_;
  if (pad_pressed_) list->AddCircleFilled(at, radius, IM_COL32(255, 255, 255, 140), 24);
  list->AddCircle(at, radius, IM_COL32(0, 0, 0, 160), 24, 6.0f * scale_);
  list->AddCircle(at, radius, IM_COL32(255, 255, 255, 230), 24, 3.0f * scale_);
}

ImDrawData* UiSystem::draw_data() const {
  if (!have_draw_data_ || context_ == nullptr) return nullptr;
  ImGui::SetCurrentContext(context_);
  return ImGui::GetDrawData();
}

}  // namespace rr
