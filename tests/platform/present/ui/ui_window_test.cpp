// The UI drawn for real: a window under the test X server, the OpenGL renderer drawing this
// system's ImGui draw data, and the pixels read back. Writes ui_window_test.png into the build
// folder for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/render/renderer.h"
#include "platform/present/render/window.h"
#include "platform/present/ui/ui_system.h"

namespace rr {
namespace {

// Lays out a few UI widgets on an engine, draws them through OpenGL into a window and judges the
// result by the share of pixels in a rectangle that match a colour. Each pass polls the window,
// runs an engine frame, then renders the UI system's draw data. The pixels are read back before
// the frame is ended and presented. One scene is reused in three stages: plain widgets, busy
// spinner, then keyboard focus, so later checks build on the state left by earlier ones.
struct Pixels {
  std::vector<std::uint8_t> rgba;
  int width = 0, height = 0;
  // Rows are packed, four bytes per pixel: with width 1280, pixel (10, 2) starts at byte (2 * 1280
  // + 10) * 4 = 10280. There is no bounds check, so callers must stay inside the shot.
  const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  // Share of pixels in a screen rectangle for which `test` holds.
  template <class F>
  double share(int x0, int y0, int x1, int y1, F&& test) const {
    // The right and bottom edges are exclusive, so neighbouring rectangles share no pixels. An
    // empty rectangle yields 0.0 instead of dividing by zero.
    int hits = 0, all = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x, ++all) hits += test(at(x, y)) ? 1 : 0;
    return all ? static_cast<double>(hits) / all : 0.0;
  }
};

// Each channel may be off by up to 11 either way, which absorbs rounding and slight blending; 230
// accepts 219 to 241. Alpha is ignored.
bool near_colour(const std::uint8_t* p, int r, int g, int b) {
  return std::abs(p[0] - r) < 12 && std::abs(p[1] - g) < 12 && std::abs(p[2] - b) < 12;
}

TEST(UiWindow, WidgetsAndTextLandWhereTheyAreLaidOut) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  LogMute quiet;
  std::string error;
  render::WindowOptions options;
  options.vsync = false;
  auto window = render::open_sdl_window(options, &error);
  ASSERT_NE(window, nullptr) << error;
  auto renderer = render::make_gl_renderer(&error);
  ASSERT_NE(renderer, nullptr) << error;

  register_ui_components();
  {
    // The engine lives in an inner block so that it is destroyed before the renderer, which the
    // bridge callbacks below capture by reference.
    Engine engine;
    UiSystem& ui = engine.add_system(std::make_unique<UiSystem>());
    ui.set_bridge({.begin_frame = [&] { renderer->begin_ui_frame(); },
                   .shutdown = [&] { renderer->shutdown_ui(); }});
    // The drawable size is in pixels and can differ from the window size on scaled displays.
    // Layout and begin_frame get the same value so that they agree.
    const glm::ivec2 size = window->drawable_size();
    engine.input().set_screen_size({static_cast<float>(size.x), static_cast<float>(size.y)});

    // Both anchors are set to one point, so sizeDelta is the widget's full size. Layout units are
    // 1.5 times the 1280 x 720 coordinates used in the checks: 480 becomes 320.
    auto place = [](UiWidget& w, Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 box) {
      w.anchorMin = w.anchorMax = anchor;
      w.pivot = pivot;
      w.anchoredPosition = position;
      w.sizeDelta = box;
    };
    UiPanel& backdrop = engine.create_object("Backdrop").add_component<UiPanel>();
    // With the anchors spread to opposite corners, a zero sizeDelta means exactly the screen's
    // size.
    backdrop.anchorMin = {0, 0};
    backdrop.anchorMax = {1, 1};
    backdrop.sizeDelta = {0, 0};
    backdrop.color = {0.1f, 0.1f, 0.1f, 1.0f};
    UiImage& red = engine.create_object("Red").add_component<UiImage>();
    place(red, {0, 0}, {0, 0}, {60, 60}, {480, 240});  // 320 x 160 at (40, 40) in 1280 x 720
    red.color = {0.9f, 0.1f, 0.1f, 1.0f};
    UiBar& bar = engine.create_object("Fuel").add_component<UiBar>();
    // Anchor y = 1 is the bottom edge, so the negative offset lifts the bar: its bottom is at 720
    // - 40 = 680 and its top at 640.
    place(bar, {0, 1}, {0, 1}, {60, -60}, {600, 60});  // 400 x 40 at (40, 640)
    bar.maximum = 100;
    bar.value = 50;
    bar.fillColor = {0.1f, 0.8f, 0.2f, 1.0f};
    bar.backgroundColor = {0.0f, 0.0f, 0.6f, 1.0f};
    UiText& title = engine.create_object("Title").add_component<UiText>();
    place(title, {1, 0}, {1, 0}, {-60, 60}, {900, 150});  // 600 x 100 ending 40 from the right
    title.text = "RINGROAD 88";
    title.fontSize = 96;
    title.bold = true;
    title.color = {1, 1, 1, 1};

    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_TRUE(window->poll_events());
      engine.run_frame(1.0f / 60.0f);
      renderer->begin_frame(size.x, size.y);
      renderer->render_ui(ui.draw_data());
    }
    Pixels shot;
    // Read before end_frame and present, because a back buffer's contents are undefined once it
    // has been swapped.
    ASSERT_TRUE(renderer->read_screen(shot.rgba, shot.width, shot.height));
    renderer->capture_png(std::string(RINGROAD_BINARY_DIR) + "/ui_window_test.png");
    renderer->end_frame();
    window->present();

    // The checks are written for 1280 x 720 and scaled to the real shot. At 1920 x 1080 the factor
    // is 1.5, so 45 becomes 67 after truncation.
    const double sx = shot.width / 1280.0, sy = shot.height / 720.0;
    auto box = [&](double x0, double y0, double x1, double y1, auto test) {
      return shot.share(int(x0 * sx), int(y0 * sy), int(x1 * sx), int(y1 * sy), test);
    };
    // Expected bytes are the widget's colour times 255, rounded: 0.9 gives 230 and 0.1 gives 26.
    const auto red_px = [](const std::uint8_t* p) { return near_colour(p, 230, 26, 26); };
    const auto green_px = [](const std::uint8_t* p) { return near_colour(p, 26, 204, 51); };
    const auto blue_px = [](const std::uint8_t* p) { return near_colour(p, 0, 0, 153); };
    const auto white_px = [](const std::uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    const auto backdrop_px = [](const std::uint8_t* p) { return near_colour(p, 26, 26, 26); };

    EXPECT_GT(box(45, 45, 355, 195, red_px), 0.98) << "the red image at the top left";
    EXPECT_GT(box(0, 0, 1280, 30, backdrop_px), 0.98) << "nothing above it";
    // Value 50 of 100 puts the fill's edge at 40 + 400 / 2 = 240. The two samples stop five pixels
    // short of it on either side, so a blended edge doesn't count.
    EXPECT_GT(box(45, 645, 235, 675, green_px), 0.98) << "the bar's filled half";
    EXPECT_GT(box(245, 645, 435, 675, blue_px), 0.98) << "the bar's empty half";
    const double ink = box(640, 40, 1240, 140, white_px);
    EXPECT_GT(ink, 0.08) << "the title's glyphs";
    EXPECT_LT(ink, 0.6) << "glyphs, not a white block";
    EXPECT_EQ(box(640, 160, 1240, 620, white_px), 0.0) << "no text outside its box";
    // The same rectangle is sampled again with the spinner on, so this shows that the middle was
    // free of white beforehand.
    EXPECT_EQ(box(560, 280, 720, 440, white_px), 0.0) << "no spinner yet";

    ui.set_busy_indicator(true);  // the loading page's spinner over everything
    ASSERT_TRUE(window->poll_events());
    engine.run_frame(1.0f / 60.0f);
    renderer->begin_frame(size.x, size.y);
    renderer->render_ui(ui.draw_data());
    ASSERT_TRUE(renderer->read_screen(shot.rgba, shot.width, shot.height));
    renderer->capture_png(std::string(RINGROAD_BINARY_DIR) + "/ui_window_test_busy.png");
    renderer->end_frame();
    window->present();
    // A lower threshold than white_px, so dimmer dots count too, while the backdrop at 26 stays
    // well below it.
    const auto light_px = [](const std::uint8_t* p) { return p[0] > 120 && p[1] > 120 && p[2] > 120; };
    EXPECT_GT(box(560, 280, 720, 440, light_px), 0.04) << "the spinner's dots in the middle";

    // Keyboard focus: a yellow ring just outside the focused button, none elsewhere.
    ui.set_busy_indicator(false);
    ui.set_focus_navigation(true);
    UiButton& play = engine.create_object("Play").add_component<UiButton>();
    place(play, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 150});  // 200 x 100 around (640, 360)
    play.color = {0.2f, 0.3f, 0.8f, 1.0f};
    const auto ring_px = [](const std::uint8_t* p) { return near_colour(p, 255, 214, 64); };
    for (int frame = 0; frame < 2; ++frame) {
      // Down is held for the first frame and released for the second, which makes one complete key
      // press.
      engine.input().set_key(Key::Down, frame == 0);
      ASSERT_TRUE(window->poll_events());
      engine.run_frame(1.0f / 60.0f);
      renderer->begin_frame(size.x, size.y);
      renderer->render_ui(ui.draw_data());
    }
    ASSERT_TRUE(renderer->read_screen(shot.rgba, shot.width, shot.height));
    renderer->capture_png(std::string(RINGROAD_BINARY_DIR) + "/ui_window_test_focus.png");
    renderer->end_frame();
    window->present();
    // Focus is checked before the pixels, so a navigation failure is told apart from a drawing
    // failure.
    ASSERT_EQ(ui.focused(), &play);
    // The button spans 540 to 740 across and 310 to 410 down, so this strip lies five to nine
    // pixels above its top edge.
    EXPECT_GT(box(545, 301, 735, 305, ring_px), 0.5) << "the ring along the button's top edge";
    EXPECT_GT(box(531, 320, 535, 400, ring_px), 0.5) << "and its left edge";
    EXPECT_EQ(box(560, 330, 720, 390, ring_px), 0.0) << "the button itself is not covered";
    EXPECT_EQ(box(45, 45, 355, 195, ring_px), 0.0) << "nothing around the image, which takes no focus";
  }
  // The renderer goes after the engine that calls into it and while the window is still open.
  renderer.reset();
}

}  // namespace
}  // namespace rr
