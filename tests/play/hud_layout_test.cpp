// What a player reads on the level's HUD, in the real level scene laid out at phone-like and
// desktop screen sizes: the labels and units are there, the time reads minutes:seconds (and no
// page calls it fuel), no two
// HUD blocks partly cover each other, every text fits its box, the pedals sit at the screen edge
// and the mini-map keeps its corner. The beacon over the next stop shows in the chase view over
// the roofs. The street map's route follows the streets.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "level_world.h"
#include "play/autopilot.h"
#include "play/mini_map.h"
#include "play/street_map.h"
#include "progress/desktop_settings.h"

namespace rr {
namespace {

using testing::LevelSceneWorld;

constexpr const char* kHud = "Canvas/GamePlay";

struct Mode {
  int stage, ring;
  std::vector<const char*> labels;  // texts that must show, besides those of every mode
  const char* why;
};

const Mode kModes[] = {
    {1, 1, {"DELIVERIES"}, "transport level"},
    {20, 1, {"SCORE", "RINGS"}, "ring mode"},
    {30, 1, {"SCORE"}, "island mode"},
};
const Vec2 kScreens[] = {{640, 360}, {1280, 720}, {1920, 1080}};

// The HUD shown in touch control (the pedals too), with the instruction panel closed.
struct HudWorld : LevelSceneWorld {
  explicit HudWorld(const Mode& mode) : LevelSceneWorld(prepared(mode), mode.ring, /*with_ui=*/true) {
    DesktopSettings::current() = {};
    run(0.1);  // the countdown shows its first value
    ui = engine.system<UiSystem>();
  }
  static int prepared(const Mode& mode) {
    DesktopSettings::current() = {};
    DesktopSettings::current().controls = ControlsChoice::touch;
    return mode.stage;
  }
  UiText& text(const std::string& path) { return *object(path).get_component<UiText>(); }
  UiSystem* ui = nullptr;
};

// The widget whose object is `object`, or the nearest widget above it.
const GameObject* widget_owner_above(const GameObject& object) {
  for (const GameObject* o = object.parent(); o; o = o->parent())
    if (o->get_component<UiWidget>()) return o;
  return nullptr;
}

bool below(const GameObject& object, const GameObject& ancestor) {
  for (const GameObject* o = object.parent(); o; o = o->parent())
    if (o == &ancestor) return true;
  return false;
}

// Shown widgets whose nearest widget above is the HUD page: the blocks of the HUD.
std::vector<const UiWidget*> hud_blocks(HudWorld& world) {
  const GameObject& page = world.object(kHud);
  std::vector<const UiWidget*> blocks;
  for (const UiWidget* w : world.ui->widgets())
    if (widget_owner_above(w->object()) == &page && w->object().name != "RingPopup") blocks.push_back(w);
  return blocks;
}

bool partly_covers(const UiRect& a, const UiRect& b) {
  const float eps = 0.5f;
  const bool apart = a.max().x <= b.min.x + eps || b.max().x <= a.min.x + eps || a.max().y <= b.min.y + eps ||
                     b.max().y <= a.min.y + eps;
  if (apart) return false;
  auto inside = [&](const UiRect& in, const UiRect& out) {
    return in.min.x >= out.min.x - eps && in.min.y >= out.min.y - eps && in.max().x <= out.max().x + eps &&
           in.max().y <= out.max().y + eps;
  };
  return !inside(a, b) && !inside(b, a);  // a text on its panel lies wholly inside it
}

TEST(LevelHud, ReadsAndFitsAtEverySize) {
  // Measuring text needs the fonts, which a drawing UI system loads.
  UiSystem measuring;
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.why);
    HudWorld world(mode);
    ASSERT_TRUE(world.loaded) << world.first_error();
    ASSERT_NE(world.ui, nullptr);
    // The bar and the clock are the time: no page speaks of fuel.
    for (const char* text : {"Canvas/TransportInstructions/Body", "Canvas/RingInstructions/Body",
                             "Canvas/IslandInstructions/Body", "Canvas/FuelEndPanel/Title", "Canvas/FuelEndPanel/Hint"}) {
      std::string lower = world.text(text).text;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(lower.find("fuel"), std::string::npos) << text << ": " << world.text(text).text;
    }
    for (const char* page : {"Canvas/TransportInstructions", "Canvas/RingInstructions", "Canvas/IslandInstructions"})
      world.object(page).set_active(false);
    // Long values, as late in a good run.
    world.text("Canvas/GamePlay/Score/Value").text = "99999";
    world.text("Canvas/GamePlay/CheckPoint/Value").text = "10/10";
    world.text("Canvas/GamePlay/RingCount/Value").text = "40/40";
    world.text("Canvas/GamePlay/Readouts/Speed").text = "188";

    const std::string time = world.text("Canvas/GamePlay/TimeText").text;
    EXPECT_TRUE(std::regex_match(time, std::regex("[0-9]+:[0-5][0-9]"))) << "the time reads " << time;

    for (const Vec2 screen : kScreens) {
      SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
      world.ui->layout(screen);
      const float scale = world.ui->scale();

      std::vector<std::string> shown;
      for (const UiWidget* w : world.ui->widgets()) {
        const auto* text = dynamic_cast<const UiText*>(w);
        if (!text || text->text.empty() || !below(text->object(), world.object(kHud)))
          continue;
        shown.push_back(text->text);
        ImFont* font = measuring.font(text->fontSize * scale, text->bold);
        ASSERT_NE(font, nullptr);
        const float width = font->CalcTextSizeA(text->fontSize * scale, FLT_MAX, 0.0f, text->text.c_str()).x;
        EXPECT_LE(width, text->screen_quad().rect.size.x + 1.0f)
            << '"' << text->text << "\" is wider than its box at " << text->object().path();
      }
      std::vector<const char*> labels = {"TIME", "km/h", "BOOST", "rpm x1000", "0", "5", "GO", "BRAKE"};
      labels.insert(labels.end(), mode.labels.begin(), mode.labels.end());
      for (const char* label : labels)
        EXPECT_NE(std::find(shown.begin(), shown.end(), label), shown.end()) << "no \"" << label << "\" on the HUD";

      const std::vector<const UiWidget*> blocks = hud_blocks(world);
      EXPECT_GE(blocks.size(), 15u) << "the HUD's blocks were found";
      for (size_t i = 0; i < blocks.size(); ++i) {
        const UiRect& a = blocks[i]->screen_quad().rect;
        EXPECT_TRUE(a.min.x >= -0.5f && a.min.y >= -0.5f && a.max().x <= screen.x + 0.5f && a.max().y <= screen.y + 0.5f)
            << blocks[i]->object().path() << " leaves the screen";
        for (size_t j = i + 1; j < blocks.size(); ++j)
          EXPECT_FALSE(partly_covers(a, blocks[j]->screen_quad().rect))
              << blocks[i]->object().path() << " and " << blocks[j]->object().path() << " overlap";
      }

      // The pedals under the right thumb, the steering under the left, at the screen's edges.
      const UiRect go = world.object("Canvas/GamePlay/DriveButtons/Pad/Accelerate").get_component<UiButton>()->screen_quad().rect;
      const UiRect left = world.object("Canvas/GamePlay/DriveButtons/Pad/Left").get_component<UiButton>()->screen_quad().rect;
      EXPECT_LT(screen.x - go.max().x, 0.03f * screen.x);
      EXPECT_LT(screen.y - go.max().y, 0.05f * screen.y);
      EXPECT_LT(left.min.x, 0.03f * screen.x);
      EXPECT_LT(screen.y - left.max().y, 0.05f * screen.y);

      // The mini-map keeps the upper left corner it always had.
      const UiRect map = world.object("Canvas/GamePlay/MiniMap").get_component<StreetMap>()->screen_quad().rect;
      const Vec4 expected = GUIManager1::mini_map_rect(screen);
      EXPECT_NEAR(map.min.x, expected.x, 0.5f);
      EXPECT_NEAR(map.min.y, expected.y, 0.5f);
      EXPECT_NEAR(map.size.x, expected.z, 0.5f);
      EXPECT_NEAR(map.size.y, expected.w, 0.5f);
    }
  }
  DesktopSettings::current() = {};
}

// Where a world point shows in the chase view: normalised -1..1 across and up, or nothing
// behind the camera.
bool in_view(const GameObject& camera, Vec3 point, float aspect) {
  const Transform& t = camera.transform();
  const Vec3 local = glm::inverse(t.rotation()) * (point - t.position());
  if (local.z <= 0.1f) return false;
  const float fov = camera.get_component<Camera>()->fieldOfView;
  const float half_tan = std::tan(glm::radians(fov) * 0.5f);
  return std::abs(local.x / (local.z * half_tan * aspect)) < 1.0f && std::abs(local.y / (local.z * half_tan)) < 1.0f;
}

TEST(LevelHud, TheBeaconOverTheNextStopShowsOverTheRoofs) {
  // Level 1 as the autopilot drives it: the first pick-up lies to the side at the start and comes
  // into view on the way. Some part of its beacon is seen with nothing in the line of sight.
  LevelSceneWorld world(1);
  ASSERT_TRUE(world.loaded) << world.first_error();
  world.object("Autopilot").get_component<Autopilot>()->set_enabled(true);
  const GameObject& camera = world.object("MainCamera");
  const GameObject& beacon = world.object("Levels/Level1/PickArrow0/Beacon");
  const Vec3 base = beacon.transform().position();
  const float top = base.y + beacon.transform().lossy_scale().y * 0.5f;
  EXPECT_GT(top, 60.0f) << "taller than the tallest building";
  ASSERT_TRUE(beacon.active_in_hierarchy()) << "the first pick-up shows its beacon";
  bool seen = false;
  for (int second = 0; second < 40 && !seen; ++second) {
    world.run(1.0);
    ASSERT_TRUE(beacon.active_in_hierarchy()) << "the pick-up was reached before its beacon was seen at " << second
        << " s";
    const Vec3 eye = camera.transform().position();
    for (float height = 10.0f; height < top && !seen; height += 5.0f) {
      const Vec3 point(base.x, height, base.z);
      seen = in_view(camera, point, 16.0f / 9.0f) &&
             !Physics::raycast(eye, glm::normalize(point - eye), glm::length(point - eye));
    }
  }
  EXPECT_TRUE(seen) << "the beacon never showed in the chase view within 40 s";
}

TEST(StreetMap, TheRouteRunsAlongTheStreets) {
  StreetGrid grid;
  grid.pitch = 100;
  grid.columns = 6;
  grid.rows = 6;
  struct Case {
    Vec2 from, to;
    std::vector<Vec2> turns;
    const char* why;
  };
  const Case cases[] = {
      {{203, 150}, {197, 420}, {}, "both on the street x = 200: straight"},
      {{203, 150}, {350, 396}, {{200, 400}}, "north on x = 200, then east on z = 400"},
      {{350, 104}, {497, 330}, {{500, 100}}, "east on z = 100, then north on x = 500"},
      {{103, 150}, {497, 230}, {{100, 200}, {500, 200}}, "two north-south streets: across at the row between"},
      {{150, 296}, {420, 304}, {}, "one east-west street"},
      {{-40, 150}, {350, 640}, {{0, 600}}, "ends beyond the grid are taken to its edge streets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::array<Vec2, 5> points{};
    const int n = street_route(grid, c.from, c.to, points);
    ASSERT_EQ(n, static_cast<int>(c.turns.size()) + 2);
    EXPECT_EQ(points[0], c.from);
    EXPECT_EQ(points[static_cast<size_t>(n - 1)], c.to);
    for (size_t k = 0; k < c.turns.size(); ++k) {
      EXPECT_NEAR(points[k + 1].x, c.turns[k].x, 1e-3f);
      EXPECT_NEAR(points[k + 1].y, c.turns[k].y, 1e-3f);
    }
  }
}

TEST(StreetMap, KeepsTheGroundsProportionsNorthUp) {
  UiRect rect;
  rect.min = {10, 20};
  rect.size = {200, 100};
  const MapFrame frame({0, 0, 600, 600}, rect);  // a square city in a wide box
  EXPECT_NEAR(frame.to_screen({0, 600}).x, 60.0f, 1e-3f) << "centred across";
  EXPECT_NEAR(frame.to_screen({0, 600}).y, 20.0f, 1e-3f) << "north at the top";
  EXPECT_NEAR(frame.to_screen({600, 0}).x, 160.0f, 1e-3f);
  EXPECT_NEAR(frame.to_screen({600, 0}).y, 120.0f, 1e-3f) << "south at the bottom";
}

}  // namespace
}  // namespace rr
