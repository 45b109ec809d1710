#pragma once
// The UI system: owns the Dear ImGui context and the fonts, lays out the widgets every frame,
// routes pointer events to them, and builds each frame's ImGui draw data in the UI pass.
//
// Where it runs in the engine's frame (engine.h):
//   on_input     lay out for the current screen size, then turn this frame's mouse and touch
//                edges into pointer events (the left mouse button stands in for a touch while
//                no finger is down); button operations run here, before the frame hooks
//   on_ui_begin  start an ImGui frame (components may draw immediate-mode in their on_ui, but
//                only while drawing() is true: without drawing there is no ImGui context)
//   on_ui_end    draw the widgets in order onto the background draw list, the busy spinner on
//                the foreground list, and finish the ImGui frame: draw_data() is then ready for
//                the renderer, which draws it in its on_render
//
// Headless, the system still lays out, hit-tests and sends events, so tests and scripted runs
// click buttons by screen position exactly as a player would; with `draw` off it builds no ImGui
// frames at all, and it never needs GL either way. What the GL side offers comes in through
// UiRenderBridge, which the window build fills in.
//
// Screen positions are pixels with the origin at the top left; the input state's mouse and touch
// positions (origin bottom left) are converted here.
//
// Game pads (when the engine has a GamepadInput) work the UI through a pad cursor: moving the
// right stick shows a cursor and moves it across the screen, the south button (A) presses and
// releases under it like a finger. The cursor hides after 5 s without stick motion, and while it
// is hidden the pad presses nothing in the UI (in a level, A is the hand brake).
//
// Focus navigation (menus opt in with the scene's "ui" setting "focusNavigation": true, or
// set_focus_navigation): the arrow keys (a pad's D-pad presses them) move a focus ring among the
// shown, interactable buttons a pointer could reach, to the nearest one in that direction; Return
// or the pad's south button press the focused button like a finger held on it, and release it
// when let go. The first arrow press shows the ring (on the top-left button when none had focus);
// the mouse or a touch hides it again.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/input.h"
#include "platform/core/system.h"
#include "platform/present/ui/ui_layout.h"
#include "platform/present/ui/widgets.h"

struct ImGuiContext;
struct ImDrawData;
struct ImFont;

namespace rr {

// The back key of a phone; on the desktop, Escape.
inline constexpr Key kBackKey = Key::Escape;

// The pad cursor's pointer id (the mouse is kMousePointer, fingers their ids).
inline constexpr int kPadPointer = -2;
// The focused button's presses (Return, a pad's south button) use this pointer id.
inline constexpr int kFocusPointer = -3;

// What the GL side of the window build provides to the UI. Every member may be empty (headless),
// and each must stay callable for as long as the UI system lives. The window build wires it to
// the presentation system (begin_ui_frame, imgui_texture, draw_texture) and hands draw_data() back
// through Presentation::set_ui_draw_data. Systems are destroyed in the order they were added, so
// with the presentation added first, leave `shutdown` empty: the GL renderer releases its ImGui
// backend itself, while this system's context still exists.
struct UiRenderBridge {
  // Called before each ImGui frame starts (the renderer's ImGui backend prepares its frame).
  std::function<void()> begin_frame;
  // The ImGui texture id for a texture known by name, or null.
  std::function<void*(std::string_view texture_name)> texture;
  // Draws `texture` with `material` into a pixel rectangle (x, y from the top left, w, h) of this
  // frame's UI pass.
  std::function<void(const Asset* texture, const Asset* material, Vec4 rect_pixels)> draw_texture;
  // Called before the ImGui context goes (the renderer releases its ImGui backend).
  std::function<void()> shutdown;
};

struct UiOptions {
  bool draw = true;  // build ImGui draw data each frame (off: layout and events only)
  CanvasScaling scaling;
  bool focus_navigation = false;  // a scene's "ui" settings may turn it on for that scene
  std::string font_folder = "/usr/share/fonts/truetype/dejavu";
};

class UiSystem : public EngineSystem {
 public:
  explicit UiSystem(UiOptions options = {});
  ~UiSystem() override;
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  void set_bridge(UiRenderBridge bridge) { bridge_ = std::move(bridge); }
  const UiOptions& options() const { return options_; }
  ImGuiContext* imgui() const { return context_; }
  bool drawing() const { return options_.draw; }

  // --- engine hooks ---
  void on_input(Engine& engine) override;
  void on_ui_begin(Engine& engine) override;
  void on_ui_end(Engine& engine) override;
  void on_scene_unload(Engine& engine) override;
  void on_scene_loaded(Engine& engine) override;
  void on_app_pause(Engine& engine, bool paused) override;

  // --- layout ---
  // Lays every shown widget out for a screen of `screen` pixels (on_input does this each frame).
  void layout(Vec2 screen);
  float scale() const { return scale_; }
  // The reference resolution and match of the loaded scene (its "ui" settings); a scene without
  // them gets the options' values back.
  void set_scaling(const CanvasScaling& scaling) { scaling_ = scaling; }
  const CanvasScaling& scaling() const { return scaling_; }
  Vec2 screen_size() const { return screen_; }
  // Shown widgets in draw order (bottom first), as of the last layout.
  const std::vector<UiWidget*>& widgets() const { return ordered_; }

  // --- pointer events (screen pixels, top left) ---
  // The topmost shown pointer target under the point, or null.
  UiWidget* hit_test(Vec2 screen_point) const;
  // The target under the mouse this frame (none while fingers are down).
  const UiWidget* hovered() const { return hovered_; }
  void pointer_down(int pointer_id, Vec2 screen_point);
  void pointer_move(int pointer_id, Vec2 screen_point);
  void pointer_up(int pointer_id, Vec2 screen_point);
  // The pointer is gone without a release (a canceled touch, focus lost): its handler gets the
  // pointer-up, but nothing is clicked.
  void pointer_cancel(int pointer_id);
  // A press and release at one point (tests, scripted runs); returns what was hit.
  UiWidget* click(Vec2 screen_point, int pointer_id = kMousePointer);
  // A click at the centre of where `widget` was last laid out, through the same hit test, so a
  // covered or hidden widget is not reached ("press Play" in a scripted run).
  UiWidget* click_on(const UiWidget& widget);
  // Lets go of every pointer (focus lost, app paused, scene unloading): holders get their release.
  void release_all_pointers();

  // --- immediate-mode drawing in the UI pass ---
  // Draws `texture` with `material` into a pixel rectangle (x, y from the top left, w, h).
  void draw_texture(const Asset* texture, const Asset* material, Vec4 rect_pixels);
  struct TextureDraw {
    const Asset* texture;
    const Asset* material;
    Vec4 rect;
  };
  const std::vector<TextureDraw>& texture_draws() const { return texture_draws_; }

  // --- focus navigation ---
  void set_focus_navigation(bool on);
  bool focus_navigation() const { return focus_navigation_; }
  // The focused button while the ring shows, else null.
  const UiButton* focused() const { return focus_shown_ ? focused_ : nullptr; }
  // The buttons focus can reach now, in reading order (top to bottom, then left to right).
  std::vector<UiButton*> focusable() const;

  // --- the pad cursor ---
  bool pad_cursor_shown() const { return pad_cursor_shown_; }
  Vec2 pad_cursor() const { return pad_cursor_; }

  // --- the busy indicator (a spinner over everything) ---
  void set_busy_indicator(bool shown) { busy_ = shown; }
  bool busy_indicator() const { return busy_; }

  // The draw data of the last finished UI pass, or null when not drawing.
  ImDrawData* draw_data() const;

  // --- used by the widgets ---
  void add(UiWidget& widget);
  void remove(UiWidget& widget);
  void* texture(std::string_view name) const;
  // The font for text of `pixel_size` screen pixels; `ascii_only` text may use the largest size,
  // which has no other glyphs.
  ImFont* font(float pixel_size, bool bold, bool ascii_only = true) const;

 private:
  struct Pointer {
    int id;
    Vec2 press_position;
    Vec2 last_position;
    ObjectRef handler_object;  // where its down went; none when it hit nothing with handlers
  };

  void finish_pointer(int pointer_id, Vec2 screen_point, bool may_click);
  void sort_widgets();
  void lay_out(UiWidget& widget, uint64_t frame);
  SceneObject* handler_object_for(UiWidget& hit) const;
  template <class F>
  void deliver(SceneObject& object, const char* hook, F&& call);
  Pointer* find_pointer(int id);
  void update_pad_cursor(Engine& engine);
  void draw_spinner(double seconds);
  void draw_pad_cursor();
  // While the engine holds a new scene's start: the scene's widgets are not drawn (nothing of it
  // has started), a loading page is, with how far the preparation has come.
  void draw_preparing_page(float progress);
  void update_focus(Engine& engine);
  void draw_focus_ring();

  UiOptions options_;
  UiRenderBridge bridge_;
  ImGuiContext* context_ = nullptr;
  struct FontSize {
    float pixels;
    ImFont* regular;
    ImFont* bold;
  };
  std::vector<FontSize> fonts_;
  bool frame_open_ = false;
  bool have_draw_data_ = false;

  std::vector<UiWidget*> registered_;
  std::vector<UiWidget*> ordered_;
  bool order_dirty_ = true;
  CanvasScaling scaling_;
  Vec2 screen_{1280.0f, 720.0f};
  float scale_ = 1.0f;
  uint64_t layout_frame_ = 0;

  std::vector<Pointer> pointers_;
  std::vector<int> abandoned_touches_;  // canceled here, still down in the input state
  bool mouse_down_ = false;
  const UiWidget* hovered_ = nullptr;
  bool pad_cursor_shown_ = false;
  bool pad_pressed_ = false;
  Vec2 pad_cursor_{0.0f};
  float pad_idle_seconds_ = 0.0f;
  bool focus_navigation_ = false;
  const UiButton* focused_ = nullptr;  // only used while it is among focusable()
  bool focus_shown_ = false;
  bool focus_pressed_ = false;
  Vec2 focus_point_{0.0f};  // where the focused button was last seen
  std::vector<TextureDraw> texture_draws_;
  bool busy_ = false;
  double spinner_clock_ = 0.0;
};

}  // namespace rr
