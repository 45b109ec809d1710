// Widget components: their scene fields and operations, their drawing, and the button's events.
#include "platform/present/ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/present/ui/ui_draw.h"
#include "platform/present/ui/ui_system.h"
#include "platform/scene/scene_extensions.h"

namespace rr {
namespace {

using ui_draw::im;
using ui_draw::to_imgui;

// Works channel by channel, alpha included, so white leaves the other colour unchanged and a tint
// with alpha 0.5 halves the opacity. Nothing is clamped here.
Color multiply(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

// ---- the widget base -------------------------------------------------------------------------

void UiWidget::fields(FieldVisitor& v) {
  // The quoted names are the scene field names, so changing one breaks scenes that use it. Derived
  // widgets call this first and then add their own fields.
  v("anchorMin", anchorMin);
  v("anchorMax", anchorMax);
  v("pivot", pivot);
  v("anchoredPosition", anchoredPosition);
  v("sizeDelta", sizeDelta);
  v("raycastTarget", raycastTarget);
  v("sortOrder", sortOrder);
}

void UiWidget::on_enable() {
  // The UI system keeps plain pointers to widgets, so each add needs the matching remove in
  // on_disable before the widget goes. In an engine without a UI system the widget simply stays
  // unregistered.
  if (UiSystem* ui = engine().system<UiSystem>()) ui->add(*this);
}

void UiWidget::on_disable() {
  if (UiSystem* ui = engine().system<UiSystem>()) ui->remove(*this);
}

// Turns a screen point into layout units measured from the pivot. For a 200 by 100 pixel rectangle
// with pivot (0.5, 0.5) and screen scale 2, a point (150, 50) from the corner gives (25, 0).
bool UiWidget::screen_to_local(Vec2 screen_point, Vec2& local) const {
  Vec2 from_corner;
  // When the quad cannot map the point, the caller's local is left untouched, so it must not be
  // read after a false result.
  if (!quad_.to_local(screen_point, from_corner)) return false;
  local = (from_corner - quad_.rect.size * pivot) / screen_scale_;
  return true;
}

// Switches the whole object, not just this widget, so other components on the same object are
// affected too.
void UiWidget::Show() { object().set_active(true); }
void UiWidget::Hide() { object().set_active(false); }

// ---- image and panel -------------------------------------------------------------------------

void UiImage::fields(FieldVisitor& v) {
  UiWidget::fields(v);
  v("color", color);
  v("texture", texture);
  v("fillAmount", fillAmount);
  v("fillOrigin", fillOrigin);
  v("cornerRadius", cornerRadius);
  v("shape", shape);
}

void UiImage::operations(OperationTable<UiImage>& ops) {
  add_widget_operations(ops);
  ops.add("SetFillAmount", &UiImage::SetFillAmount);
}

void UiImage::draw(ImDrawList& list, UiSystem& ui) const { draw_image(list, ui, {1, 1, 1, 1}); }

// Shared by plain images, which pass white, and buttons, which pass the tint of their state. It
// picks one of four forms: star, rounded rectangle, textured quad or plain quad.
void UiImage::draw_image(ImDrawList& list, UiSystem& ui, const Color& tint) const {
  const Color shown = multiply(color, tint);
  const float fill = math::clamp01(fillAmount);
  // The tint's alpha counts here as well, so a button state with a fully transparent colour draws
  // nothing.
  if (shown.a <= 0.0f || fill <= 0.0f) return;
  // The filled share of the rectangle, before scale and rotation, and its texture coordinates.
  ScreenQuad quad = screen_quad();
  float u0 = 0.0f, u1 = 1.0f;
  // Cuts the rectangle and the texture range by the same share, so the picture is cropped rather
  // than squeezed. With width 200 and fill 0.25 the cut is 150: filled from the left it keeps u 0
  // to 0.25, from the right it starts 150 pixels further on and keeps u 0.75 to 1. The pivot point
  // stays put, so scaling still happens about the full rectangle's pivot.
  if (fill < 1.0f) {
    const float cut = quad.rect.size.x * (1.0f - fill);
    quad.rect.size.x -= cut;
    if (fillOrigin == FillOrigin::right) {
      quad.rect.min.x += cut;
      u0 = 1.0f - fill;
    } else {
      u1 = fill;
    }
  }
  const ImU32 colour = to_imgui(shown);
  // No texture name, or a name the UI system returns null for, falls back to drawing in the plain
  // colour.
  void* texture_id = texture.empty() ? nullptr : ui.texture(texture);
  const bool turned = quad.rotation_degrees != 0.0f;
  // The star and the rounded rectangle are built from two opposite corners and so are
  // axis-aligned. A rotated or textured image goes on to the four-corner quads below instead.
  if (texture_id == nullptr && !turned && shape == ImageShape::star) {
    // Ten points alternating between the outer and the inner radius, filled as a fan from the
    // centre (the star is not convex, but every point sees the centre).
    const Vec2 lo = quad.pivot_point + (quad.rect.min - quad.pivot_point) * quad.scale;
    const Vec2 hi = quad.pivot_point + (quad.rect.max() - quad.pivot_point) * quad.scale;
    const Vec2 centre = (lo + hi) * 0.5f;
    // A negative scale can swap lo and hi, hence the absolute values. The smaller side sets the
    // radius, so the star keeps its proportions in an oblong rectangle.
    const float outer = 0.5f * std::min(std::abs(hi.x - lo.x), std::abs(hi.y - lo.y));
    const float inner = outer * 0.42f;
    ImVec2 points[10];
    for (int k = 0; k < 10; ++k) {
      const float angle = static_cast<float>(k) * 0.6283185f;  // 36 degrees, from straight up
      const float radius = k % 2 == 0 ? outer : inner;
      points[k] = im(centre + Vec2(std::sin(angle), -std::cos(angle)) * radius);
    }
    // The modulo closes the outline: the last triangle joins point 9 back to point 0.
    for (int k = 0; k < 10; ++k) list.AddTriangleFilled(im(centre), points[k], points[(k + 1) % 10], colour);
    return;
  }
  if (texture_id == nullptr && !turned && cornerRadius > 0.0f) {
    const Vec2 centre = quad.pivot_point;
    const Vec2 lo = centre + (quad.rect.min - centre) * quad.scale;
    const Vec2 hi = centre + (quad.rect.max() - centre) * quad.scale;
    // Sorting the corners keeps the minimum above and left of the maximum when a negative scale
    // mirrors the rectangle.
    list.AddRectFilled(im(glm::min(lo, hi)), im(glm::max(lo, hi)), colour, cornerRadius * ui.scale());
    return;
  }
  const auto c = quad.corners();
  if (texture_id != nullptr) {
    // The texture coordinates follow the order of the corners: the first two take the top edge of
    // the texture, the last two the bottom edge from right to left. Both orders must change
    // together.
    list.AddImageQuad(texture_id, im(c[0]), im(c[1]), im(c[2]), im(c[3]), ImVec2(u0, 0), ImVec2(u1, 0),
                      ImVec2(u1, 1), ImVec2(u0, 1), colour);
  } else {
    list.AddQuadFilled(im(c[0]), im(c[1]), im(c[2]), im(c[3]), colour);
  }
}

// ---- text ------------------------------------------------------------------------------------

void UiText::fields(FieldVisitor& v) {
  UiWidget::fields(v);
  v("text", text);
  v("fontSize", fontSize);
  v("color", color);
  v("alignment", alignment);
  v("bold", bold);
  v("wrap", wrap);
  v("shadow", shadow);
}

void UiText::operations(OperationTable<UiText>& ops) {
  add_widget_operations(ops);
  ops.add("SetText", &UiText::SetText);
}

void UiText::draw(ImDrawList& list, UiSystem& ui) const {
  if (text.empty() || color.a <= 0.0f) return;
  // The glyph size follows the vertical scale only, and its absolute value, so a mirrored widget
  // still gets a positive size.
  const float pixels = fontSize * ui.scale() * std::fabs(screen_quad().scale.y);
  // Every byte of a multi-byte UTF-8 character is 0x80 or above, so this byte test finds non-ASCII
  // text without decoding it. The cast matters where char is signed. The result decides whether
  // the font with only ASCII glyphs may be chosen.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  ImFont* font = ui.font(pixels, bold, ascii);
  if (font == nullptr || pixels < 1.0f) return;
  const UiRect& rect = screen_quad().rect;

  // Break into lines: at "\n", and at word ends past the rectangle's width when wrapping.
  struct Line {
    const char* begin;
    const char* end;
    float width;
  };
  // A fixed array avoids allocating on each draw. Text past the 64th line is not drawn, and the
  // alignment below counts only the lines kept.
  Line lines[64];
  int line_count = 0;
  const char* at = text.c_str();
  const char* const end = at + text.size();
  // The word-wrap call takes a scale relative to the font's own size, while the measuring and
  // drawing calls take the size in pixels.
  const float font_scale = pixels / font->FontSize;
  // Using <= lets an empty last line through: for "a\n" the second pass starts at end, records a
  // line of width 0 and then breaks. That line counts towards the height.
  while (at <= end && line_count < 64) {
    const char* paragraph_end = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    if (paragraph_end == nullptr) paragraph_end = end;
    const char* line_end = paragraph_end;
    if (wrap && rect.size.x > 0.0f) {
      line_end = font->CalcWordWrapPositionA(font_scale, at, paragraph_end, rect.size.x);
      // Without this step a rectangle too narrow for one character would leave the position where
      // it is, and the loop would only fill up with empty lines. At an empty paragraph the minimum
      // keeps it from running past the line break.
      if (line_end == at) line_end = std::min(paragraph_end, at + 1);  // one long word: at least a character
    }
    const float width = font->CalcTextSizeA(pixels, FLT_MAX, 0.0f, at, line_end).x;
    lines[line_count++] = {at, line_end, width};
    if (line_end == end) break;
    at = line_end;
    if (at == paragraph_end) {
      ++at;  // past the "\n"
    } else {
      while (at < paragraph_end && *at == ' ') ++at;  // a wrapped line does not start with spaces
    }
  }

  // The alignment value counts through a grid of three columns, row by row: 5 gives column 2 and
  // row 1, which is right-aligned and vertically centred. Reordering the enum would change this
  // meaning.
  const int column = static_cast<int>(alignment) % 3;
  const int row = static_cast<int>(alignment) / 3;
  // Each line is exactly the font size high. Three lines of 20 pixels centred in a 100 pixel
  // rectangle start 20 pixels down; a block taller than the rectangle sticks out equally above and
  // below.
  const float height = pixels * static_cast<float>(line_count);
  float y = rect.min.y;
  if (row == 1) y += (rect.size.y - height) * 0.5f;
  if (row == 2) y += rect.size.y - height;
  const ImU32 colour = to_imgui(color);
  const ImU32 shade = to_imgui({0.0f, 0.0f, 0.0f, 0.6f * color.a});
  // The offset is 6 percent of the text size, so 50 pixel text gets 3 pixels, but small text still
  // gets a full pixel.
  const float shadow_offset = std::max(1.0f, pixels * 0.06f);
  for (int i = 0; i < line_count; ++i) {
    float x = rect.min.x;
    if (column == 1) x += (rect.size.x - lines[i].width) * 0.5f;
    if (column == 2) x += rect.size.x - lines[i].width;
    // The shadow goes first because later draw calls cover earlier ones. Its alpha follows the
    // text colour, so both fade together.
    if (shadow) list.AddText(font, pixels, ImVec2(x + shadow_offset, y + shadow_offset), shade, lines[i].begin, lines[i].end);
    list.AddText(font, pixels, ImVec2(x, y), colour, lines[i].begin, lines[i].end);
    y += pixels;
  }
}

// ---- bar -------------------------------------------------------------------------------------

void UiBar::fields(FieldVisitor& v) {
  UiWidget::fields(v);
  v("maximum", maximum);
  v("value", value);
  v("fillColor", fillColor);
  v("backgroundColor", backgroundColor);
  v("fillFromRight", fillFromRight);
}

void UiBar::operations(OperationTable<UiBar>& ops) {
  add_widget_operations(ops);
  ops.add("SetValue", &UiBar::SetValue);
  ops.add("SetMaximum", &UiBar::SetMaximum);
}

float UiBar::fraction() const {
  // Written as a negated comparison so that a NaN maximum also gives an empty bar, as zero and
  // negative ones do, and the division below never sees them.
  if (!(maximum > 0.0f)) return 0.0f;
  return math::clamp01(value / maximum);
}

void UiBar::draw(ImDrawList& list, UiSystem&) const {
  const ScreenQuad& quad = screen_quad();
  const auto whole = quad.corners();
  if (backgroundColor.a > 0.0f) {
    list.AddQuadFilled(im(whole[0]), im(whole[1]), im(whole[2]), im(whole[3]), to_imgui(backgroundColor));
  }
  const float share = fraction();
  // The background is already drawn at this point, so an empty bar still shows its track.
  if (share <= 0.0f || fillColor.a <= 0.0f) return;
  // Works on a copy and narrows it before the corners are computed, so the fill scales and turns
  // together with the background. At width 400 and share 0.25 the cut is 300, leaving 100 pixels
  // at the left, or moved 300 to the right with fillFromRight.
  ScreenQuad filled = quad;
  const float cut = quad.rect.size.x * (1.0f - share);
  filled.rect.size.x -= cut;
  if (fillFromRight) filled.rect.min.x += cut;
  const auto c = filled.corners();
  list.AddQuadFilled(im(c[0]), im(c[1]), im(c[2]), im(c[3]), to_imgui(fillColor));
}

// ---- button ----------------------------------------------------------------------------------

void UiButton::fields(FieldVisitor& v) {
  UiImage::fields(v);
  v("interactable", interactable);
  v("highlightedColor", highlightedColor);
  v("pressedColor", pressedColor);
  v("disabledColor", disabledColor);
  v("onClick", onClick);
  v("onPress", onPress);
  v("onRelease", onRelease);
}

void UiButton::operations(OperationTable<UiButton>& ops) {
  // This table does not go through UiImage::operations, so SetFillAmount is not added here even
  // though a button has the image's fields.
  add_widget_operations(ops);
  ops.add("SetInteractable", &UiButton::SetInteractable);
}

void UiButton::on_disable() {
  // A held on-screen control that disappears (its page closed) lets go, so nothing stays held.
  if (holders_ > 0) {
    // Cleared before the release bindings run, so a pointer-up arriving during or after them finds
    // no holder and does not release a second time.
    holders_ = 0;
    run(onRelease, "release", /*skip_gone_targets=*/true);
  }
  UiWidget::on_disable();
}

void UiButton::on_pointer_down(const PointerEvent&) {
  if (!interactable) return;
  // Counts holders so that several fingers on one button give one press, from the first, and one
  // release, from the last. The count goes up before the bindings run, so if a press binding
  // disables the button, on_disable sees it as held and releases it.
  if (holders_++ == 0) run(onPress, "press");
}

void UiButton::on_pointer_up(const PointerEvent&) {
  // A press ignored while the button was not interactable left no holder, so its release is
  // ignored too. Interactable is deliberately absent from the test: a button turned off while held
  // must still send its release.
  if (holders_ == 0) return;
  if (--holders_ == 0) run(onRelease, "release");
}

void UiButton::on_pointer_click(const PointerEvent&) {
  if (interactable) run(onClick, "click");
}

namespace {

bool parse_bool(std::string_view text, bool& out) {
  // The comma expression stores the value and then returns true for success; the function's result
  // says whether the text was readable, not what it said.
  if (text == "true" || text == "1" || text == "True") return out = true, true;
  if (text == "false" || text == "0" || text == "False") return out = false, true;
  return false;
}

// The binding's text argument as the operation's kind; throws SceneError when it does not read.
OperationArgument argument_for(const Operation& operation, const std::string& text) {
  switch (operation.argument) {
    case ArgumentKind::none:
      return std::monostate{};
    case ArgumentKind::text:
      return text;
    case ArgumentKind::integer: {
      int value = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      // The whole text must be consumed, so "12px", "1.5" and the empty string are refused, as is
      // a number too large for an int.
      if (error == std::errc() && end == text.data() + text.size()) return value;
      break;
    }
    case ArgumentKind::real: {
      char* end = nullptr;
      const float value = std::strtof(text.c_str(), &end);
      // The finite check refuses "inf" and "nan", which strtof accepts, and also numbers so large
      // that they overflow to infinity.
      if (!text.empty() && end == text.c_str() + text.size() && std::isfinite(value)) return value;
      break;
    }
    case ArgumentKind::boolean: {
      bool value = false;
      if (parse_bool(text, value)) return value;
      break;
    }
  }
  throw SceneError("argument \"" + text + "\" is not " + argument_kind_name(operation.argument));
}

}  // namespace

// Runs the bindings in list order. One that fails is logged and skipped, so it does not keep the
// later ones from running.
void UiButton::run(const std::vector<UiBinding>& bindings, const char* event_name, bool skip_gone_targets) {
  for (size_t i = 0; i < bindings.size(); ++i) {
    const UiBinding& binding = bindings[i];
    const auto fail = [&](const std::string& what) {
      log::error("button {}: {} binding {} ({}): {}; skipped", object().path(), event_name, i,
                 binding.operation.empty() ? "no operation" : binding.operation, what);
    };
    SceneObject* target = binding.target.get();
    // While a scene or page is being taken down, a target may be destroyed before the button,
    // which is no error then. A binding that never had a target is still reported.
    if (target == nullptr && skip_gone_targets && binding.target.is_set()) continue;
    if (target == nullptr) {
      fail(binding.target.is_set() ? "its target object is gone" : "no target object");
      continue;
    }
    Component* component = nullptr;
    const Operation* operation = nullptr;
    if (!binding.component.empty()) {
      const ComponentType* type = registry().find(binding.component);
      // An unregistered component name and a component the target lacks both end up as null and
      // share one message.
      component = type ? target->get_component(*type) : nullptr;
      if (component == nullptr) {
        fail(target->path() + " has no component " + binding.component);
        continue;
      }
      operation = component->type().find_operation(binding.operation);
    } else {
      // With no component named, the first component in the object's order that offers the
      // operation gets the call. Name the component when two on one object share an operation
      // name.
      for (const auto& candidate : target->components()) {
        if (const Operation* found = candidate->type().find_operation(binding.operation)) {
          component = candidate.get();
          operation = found;
          break;
        }
      }
    }
    if (operation == nullptr) {
      fail(target->path() + " has no operation \"" + binding.operation + "\"");
      continue;
    }
    try {
      // Both an unreadable argument and an exception from the operation itself land in the catch
      // below, so neither escapes into the pointer event handling.
      operation->invoke(*component, argument_for(*operation, binding.argument));
    } catch (const std::exception& error) {
      fail(error.what());
    }
  }
}

void UiButton::draw(ImDrawList& list, UiSystem& ui) const {
  Color tint{1, 1, 1, 1};
  // The order is the priority: a disabled button looks disabled even while held, and a held one
  // looks pressed even while hovered.
  if (!interactable) {
    tint = disabledColor;
  } else if (holders_ > 0) {
    tint = pressedColor;
  } else if (ui.hovered() == this) {
    tint = highlightedColor;
  }
  draw_image(list, ui, tint);
}

// ---- registration ----------------------------------------------------------------------------

namespace {

// Scene settings: "ui": {"referenceResolution": [1920, 1080], "match": 0.5, "focusNavigation": true}.
struct UiSceneSettings {
  CanvasScaling scaling;
  bool focus_navigation = false;
};

UiSceneSettings read_ui_settings(const nlohmann::json& section) {
  if (!section.is_object()) throw SceneError("must be an object");
  // Starts from the defaults of the structs, so a key left out does not carry over the value of
  // the scene before.
  UiSceneSettings settings;
  CanvasScaling& scaling = settings.scaling;
  for (auto it = section.begin(); it != section.end(); ++it) {
    if (it.key() == "referenceResolution") {
      const auto& v = it.value();
      // The tests rely on short-circuiting: array and length are checked before the elements are
      // indexed, and their type before they are read as floats.
      if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number() || v[0].get<float>() < 1.0f ||
          v[1].get<float>() < 1.0f) {
        throw SceneError("\"referenceResolution\" must be [width, height] in pixels, each at least 1");
      }
      scaling.reference_resolution = {v[0].get<float>(), v[1].get<float>()};
    } else if (it.key() == "match") {
      if (!it.value().is_number() || it.value().get<float>() < 0.0f || it.value().get<float>() > 1.0f) {
        throw SceneError("\"match\" must be a number from 0 (width) to 1 (height)");
      }
      scaling.match = it.value().get<float>();
    } else if (it.key() == "focusNavigation") {
      if (!it.value().is_boolean()) throw SceneError("\"focusNavigation\" must be true or false");
      settings.focus_navigation = it.value().get<bool>();
    } else {
      // A misspelt key is an error rather than being silently ignored.
      throw SceneError("unknown setting \"" + it.key() + "\"");
    }
  }
  return settings;
}

}  // namespace

void register_ui_components() {
  // Validation parses the section only for the errors it throws and discards the result; apply
  // parses it again. An engine without a UI system therefore still rejects bad settings but
  // applies nothing.
  register_settings_section("ui", {.validate = [](const nlohmann::json& section, Engine&) { read_ui_settings(section); },
                                   .apply =
                                       [](const nlohmann::json& section, Engine& engine) {
                                         if (UiSystem* ui = engine.system<UiSystem>()) {
                                           const UiSceneSettings settings = read_ui_settings(section);
                                           ui->set_scaling(settings.scaling);
                                           ui->set_focus_navigation(settings.focus_navigation);
                                         }
                                       }});
  // These are the names that a button binding's component text is looked up by in UiButton::run,
  // so they must stay in step with the scenes.
  registry().add<UiImage>("UiImage");
  registry().add<UiPanel>("UiPanel");
  registry().add<UiText>("UiText");
  registry().add<UiBar>("UiBar");
  registry().add<UiButton>("UiButton");
}

}  // namespace rr
