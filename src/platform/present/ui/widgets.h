#pragma once
// UI widgets: components on scene objects that the UI system lays out, draws and sends pointer
// events to. Sections: pointer events · the widget base (placement) · image and panel · text ·
// bar · button and its bindings.
//
// Every widget carries its own placement (anchors, pivot, position, size; see ui_layout.h) and is
// placed inside the nearest widget above it in the object tree, or the screen. The object's
// transform adds two things: its local scale (x, y) scales the widget about its pivot (a bar that
// empties by scaling), and its world z angle turns it about the pivot, counter-clockwise on screen
// for positive angles (a needle). Neither is passed on to child widgets; their rectangles follow
// the parent's unturned, unscaled rectangle.
//
// Draw order follows the object tree (parents under children, earlier siblings under later ones);
// a widget without a widget above it also has a `sortOrder`, and higher orders draw over lower
// ones (overlays). Pointer events go to the topmost widget under the pointer that is a pointer
// target (`raycastTarget`); hidden (inactive or disabled) widgets are neither drawn nor hit. That
// widget's object, or the nearest object above it with pointer handlers, gets the events.

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/operations.h"
#include "platform/present/ui/ui_layout.h"

struct ImDrawList;
struct ImFont;

namespace rr {

class UiSystem;

// ---- pointer events --------------------------------------------------------------------------

inline constexpr int kMousePointer = -1;  // the mouse's pointer id; touches use their finger ids

struct PointerEvent {
  int pointer_id = kMousePointer;
  Vec2 position{0.0f};        // screen pixels, origin top left, y down
  Vec2 press_position{0.0f};  // where this pointer went down
  Vec2 delta{0.0f};           // motion since the last event of this pointer
};

// Implemented by components that want pointer events (buttons, on-screen pads). A component
// derives from Component and from this.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void on_pointer_down(const PointerEvent&) {}
  virtual void on_drag(const PointerEvent&) {}  // the pointer moved while down (after a down here)
  virtual void on_pointer_up(const PointerEvent&) {}  // the pointer that went down here came up
  virtual void on_pointer_click(const PointerEvent&) {}  // ... over the same object it went down on
};

// ---- the widget base -------------------------------------------------------------------------

class UiWidget : public Component {
 public:
  // Placement, reference pixels (see ui_layout.h).
  Vec2 anchorMin{0.5f};
  Vec2 anchorMax{0.5f};
  Vec2 pivot{0.5f};
  Vec2 anchoredPosition{0.0f};
  Vec2 sizeDelta{100.0f};
  bool raycastTarget = true;  // blocks and receives pointer events
  int sortOrder = 0;          // for a widget with no widget above it: higher draws on top

  void fields(FieldVisitor& v) override;
  void on_enable() override;
  void on_disable() override;

  // Where the widget was last laid out (by the UI system, every frame it is shown).
  const ScreenQuad& screen_quad() const { return quad_; }
  // Its rectangle in reference pixels, within the reference-sized screen.
  const UiRect& reference_rect() const { return reference_rect_; }
  // The rectangle's size in reference pixels (anchors and size delta applied).
  Vec2 rect_size() const { return reference_rect_.size; }
  // The screen point in the widget's own frame, reference pixels from its pivot, y down;
  // false when the widget is scaled to nothing.
  bool screen_to_local(Vec2 screen_point, Vec2& local) const;

  void Show();  // turns the widget's object on
  void Hide();  // ... and off

  // Draws the widget; the UI system calls it in draw order.
  virtual void draw(ImDrawList& list, UiSystem& ui) const = 0;

 private:
  friend class UiSystem;
  ScreenQuad quad_;
  UiRect reference_rect_;
  float screen_scale_ = 1.0f;
  uint64_t laid_out_frame_ = ~0ull;
  const SceneObject* sorted_parent_ = nullptr;  // what the draw order was computed from
  int sorted_order_ = 0;
  UiWidget* parent_widget_ = nullptr;  // the nearest widget above, as of the last sort
};

// Each widget type's operations, for scene bindings: "Show" and "Hide", plus its own.
template <class T>
void add_widget_operations(OperationTable<T>& ops) {
  ops.add("Show", static_cast<void (T::*)()>(&T::Show));
  ops.add("Hide", static_cast<void (T::*)()>(&T::Hide));
}

// ---- image and panel -------------------------------------------------------------------------

enum class FillOrigin { left, right };
template <>
struct EnumNames<FillOrigin> {
  static constexpr const char* names[] = {"left", "right"};
};

// The outline an untextured image fills: its rectangle, or a five-pointed star inscribed in it
// (a rating star, point up).
enum class ImageShape { rectangle, star };
template <>
struct EnumNames<ImageShape> {
  static constexpr const char* names[] = {"rectangle", "star"};
};

// A coloured or textured rectangle. `texture` names a texture the renderer knows; without one
// (or headless) the colour alone is drawn. `fillAmount` shows only that share of the width,
// from `fillOrigin` (a bar made of an image).
class UiImage : public UiWidget {
 public:
  Color color{1, 1, 1, 1};
  std::string texture;
  float fillAmount = 1.0f;
  FillOrigin fillOrigin = FillOrigin::left;
  float cornerRadius = 0.0f;  // reference pixels; untextured, unturned images only
  ImageShape shape = ImageShape::rectangle;  // untextured, unturned images only

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<UiImage>& ops);
  void SetFillAmount(float amount) { fillAmount = math::clamp01(amount); }

  void draw(ImDrawList& list, UiSystem& ui) const override;

 protected:
  void draw_image(ImDrawList& list, UiSystem& ui, const Color& tint) const;
};

// A backdrop for a page or group; an image with a translucent dark default.
class UiPanel : public UiImage {
 public:
  UiPanel() { color = {0.0f, 0.0f, 0.0f, 0.6f}; }
  static void operations(OperationTable<UiPanel>& ops) { add_widget_operations(ops); }
};

// ---- text ------------------------------------------------------------------------------------

enum class TextAlignment {
  upperLeft, upperCenter, upperRight, middleLeft, middleCenter, middleRight, lowerLeft, lowerCenter, lowerRight
};
template <>
struct EnumNames<TextAlignment> {
  static constexpr const char* names[] = {"upperLeft",  "upperCenter",  "upperRight", "middleLeft", "middleCenter",
                                          "middleRight", "lowerLeft", "lowerCenter", "lowerRight"};
};

// Text in DejaVu Sans, `fontSize` reference pixels high, aligned inside the widget's rectangle.
// Lines break at "\n", and at word ends when `wrap` is set; text is not clipped. Text is not
// turned with the object. Not a pointer target unless asked.
class UiText : public UiWidget {
 public:
  UiText() { raycastTarget = false; sizeDelta = {400.0f, 80.0f}; }

  std::string text;
  float fontSize = 36.0f;
  Color color{1, 1, 1, 1};
  TextAlignment alignment = TextAlignment::middleCenter;
  bool bold = false;
  bool wrap = false;
  bool shadow = false;  // a soft dark copy behind, for text over the 3D view

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<UiText>& ops);
  void SetText(const std::string& value) { text = value; }

  void draw(ImDrawList& list, UiSystem& ui) const override;
};

// ---- bar -------------------------------------------------------------------------------------

// A horizontal bar: the background over the whole rectangle, and the share value / maximum of its
// width filled from the left (from the right with `fillFromRight`).
class UiBar : public UiWidget {
 public:
  float maximum = 1.0f;
  float value = 0.0f;
  Color fillColor{0.2f, 0.8f, 0.3f, 1.0f};
  Color backgroundColor{0.0f, 0.0f, 0.0f, 0.5f};
  bool fillFromRight = false;

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<UiBar>& ops);
  void SetValue(float v) { value = v; }
  void SetMaximum(float m) { maximum = m; }
  // value / maximum in [0, 1]; 0 when the maximum is not positive.
  float fraction() const;

  void draw(ImDrawList& list, UiSystem& ui) const override;
};

// ---- button ----------------------------------------------------------------------------------

// One named operation of a component, called by a button. `component` is the type name as scene
// files write it; when empty, the target object's first component that has the operation is used.
// `argument` is text, read as the operation's argument kind ("1", "0.5", "true", "Menu").
struct UiBinding {
  ObjectRef target;
  std::string component;
  std::string operation;
  std::string argument;

  void fields(FieldVisitor& v) {
    v("target", target);
    v("component", component);
    v("operation", operation);
    v("argument", argument);
  }
};

// A pressable image. Bindings run in list order; one that fails is logged with the button's path
// and the rest still run. `onPress` runs when a pointer goes down on it, `onRelease` when the last
// pointer holding it comes up (anywhere) or the button goes away while held, `onClick` when a
// pointer comes up over the button it went down on. A button that is not interactable swallows
// pointer events but runs nothing, and is drawn in `disabledColor`. Colours multiply `color`.
class UiButton : public UiImage, public PointerHandler {
 public:
  bool interactable = true;
  Color highlightedColor{1.0f, 1.0f, 1.0f, 1.0f};  // multiplies `color` while the mouse is over it
  Color pressedColor{0.75f, 0.75f, 0.75f, 1.0f};    // ... while held
  Color disabledColor{0.55f, 0.55f, 0.55f, 0.6f};
  std::vector<UiBinding> onClick;
  std::vector<UiBinding> onPress;
  std::vector<UiBinding> onRelease;

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<UiButton>& ops);
  void SetInteractable(bool value) { interactable = value; }

  void on_disable() override;
  void on_pointer_down(const PointerEvent& event) override;
  void on_pointer_up(const PointerEvent& event) override;
  void on_pointer_click(const PointerEvent& event) override;

  bool is_held() const { return holders_ > 0; }
  // Runs a binding list now, as a press, release or click would (tests, keyboard shortcuts).
  // With `skip_gone_targets`, bindings whose target object no longer exists are passed over
  // silently (a held button let go while its scene is torn down).
  void run(const std::vector<UiBinding>& bindings, const char* event_name, bool skip_gone_targets = false);

  void draw(ImDrawList& list, UiSystem& ui) const override;

 private:
  int holders_ = 0;  // pointers currently holding the button down
};

// Registers every widget type with the component registry (the scene loader finds them by name).
void register_ui_components();

}  // namespace rr
