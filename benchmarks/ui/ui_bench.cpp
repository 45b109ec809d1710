// ./bench ui: the UI system's cost per frame for a busy HUD (layout, pointer routing, draw lists)
// against a floor in the same run: the same rectangles and texts put straight into an ImGui draw
// list at precomputed places (rounded where ours are). Headless; prints microseconds per frame
// and, last, the ratio: the median over interleaved rounds of the ratio within each round.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/rounds.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/ui/ui_system.h"

namespace {

using namespace rr;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 1000;
constexpr int kRepeats = 7;

// Microseconds per frame over `kFrames` frames.
template <class F>
double us_per_frame(F&& frame) {
  const auto start = Clock::now();
  for (int i = 0; i < kFrames; ++i) frame();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kFrames;
}

struct Shape {
  bool text;
  float rounding;
  ImVec2 min, max;
  ImU32 colour;
  std::string label;
  float pixels;
};

}  // namespace

int main() {
  log::set_console_enabled(false);
  register_ui_components();
  Engine engine;
  UiSystem& ui = engine.add_system(std::make_unique<UiSystem>());
  engine.input().set_screen_size({1280, 720});

  // A HUD of 12 panels, each with a title, 4 buttons with labels and a bar: 132 widgets.
  for (int p = 0; p < 12; ++p) {
    UiPanel& panel = engine.create_object("Panel" + std::to_string(p)).add_component<UiPanel>();
    panel.anchorMin = panel.anchorMax = panel.pivot = {0, 0};
    panel.anchoredPosition = {20.0f + (p % 4) * 470.0f, 20.0f + (p / 4) * 350.0f};
    panel.sizeDelta = {450, 330};
    SceneObject& po = panel.object();
    UiText& title = engine.create_object("Title", &po).add_component<UiText>();
    title.anchorMin = {0, 0};
    title.anchorMax = {1, 0};
    title.pivot = {0.5f, 0};
    title.sizeDelta = {0, 60};
    title.text = "Level " + std::to_string(p + 1);
    title.fontSize = 44;
    for (int b = 0; b < 4; ++b) {
      UiButton& button = engine.create_object("Button", &po).add_component<UiButton>();
      button.anchorMin = button.anchorMax = {0.5f, 0};
      button.anchoredPosition = {0, 100.0f + b * 52.0f};
      button.sizeDelta = {380, 44};
      button.color = {0.2f, 0.4f, 0.8f, 1};
      button.cornerRadius = 8;
      UiText& label = engine.create_object("Label", &button.object()).add_component<UiText>();
      label.anchorMin = {0, 0};
      label.anchorMax = {1, 1};
      label.sizeDelta = {0, 0};
      label.text = "Option " + std::to_string(b + 1);
      label.fontSize = 30;
    }
    UiBar& bar = engine.create_object("Bar", &po).add_component<UiBar>();
    bar.anchorMin = bar.anchorMax = {0.5f, 1};
    bar.anchoredPosition = {0, -30};
    bar.sizeDelta = {380, 24};
    bar.value = 0.3f * static_cast<float>(p % 4);
  }

  // Ours: the UI system's three hooks, as the engine calls them each frame.
  auto ours = [&] {
    ui.on_input(engine);
    ui.on_ui_begin(engine);
    ui.on_ui_end(engine);
  };
  for (int i = 0; i < 50; ++i) ours();  // warm: sorting, fonts, draw list capacity; the places below

  // The floor: the same shapes at the places the system computed, drawn straight into the list.
  std::vector<Shape> shapes;
  for (const UiWidget* w : ui.widgets()) {
    const UiRect& r = w->screen_quad().rect;
    const ImVec2 lo(r.min.x, r.min.y), hi(r.max().x, r.max().y);
    if (const auto* t = dynamic_cast<const UiText*>(w)) {
      shapes.push_back({true, 0, lo, hi, IM_COL32_WHITE, t->text, t->fontSize * ui.scale()});
    } else {
      const auto* image = dynamic_cast<const UiImage*>(w);
      const float rounding = image ? image->cornerRadius * ui.scale() : 0.0f;
      shapes.push_back({false, rounding, lo, hi, IM_COL32(50, 100, 200, 255), {}, 0});
    }
  }
  ImFont* font = ui.font(30 * ui.scale(), false);
  auto floor = [&] {
    ImGui::SetCurrentContext(ui.imgui());
    ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    for (const Shape& s : shapes) {
      if (s.text) {
        list->AddText(font, s.pixels, s.min, s.colour, s.label.c_str());
      } else {
        list->AddRectFilled(s.min, s.max, s.colour, s.rounding);
      }
    }
    ImGui::Render();
  };
  for (int i = 0; i < 50; ++i) floor();
  const auto rounds = bench::run_rounds(kRepeats, {[&] { return us_per_frame(ours); }, [&] { return us_per_frame(floor); }});
  const double ours_us = bench::median(rounds[0]);
  const double floor_us = bench::median(rounds[1]);

  std::printf("widgets: %zu\n", ui.widgets().size());
  std::printf("ui system per frame: %.1f us\n", ours_us);
  std::printf("floor (direct draw list) per frame: %.1f us\n", floor_us);
  bench::print_rounds("ui system over floor, per round", bench::round_ratios(rounds[0], rounds[1]));
  std::printf("ui-vs-floor: %.2f\n", bench::median_ratio(rounds[0], rounds[1]));
  return 0;
}
