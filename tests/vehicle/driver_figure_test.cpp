// The driver figure as the scenes build it: in both buses of the test drive and in every bus
// model of the level, the hands are on the wheel's grips and the right foot on the throttle
// once the figure has been posed; the left foot follows the seated pose at rest. The level's
// first bus carries the police light bar, authored off. And the test drive's buttons: vehicle
// switch, police lights, time of day, each with its caption inside it.

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <string>

#include "extras/lighting_preset.h"
#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/present/ui/ui_system.h"
#include "vehicle/bike_animation.h"
#include "vehicle/bike_switch.h"
#include "vehicle/police_lights.h"
#include "vehicle_fixture.h"

namespace rr {
namespace {

using testing_vehicle::source_dir;
using testing_vehicle::TestDrive;

// Bone paths start below the driver object; gap() puts "MainBody/Driver/" in front of them.
// Renaming a bone in the figure means changing them here too.
constexpr const char* kLeftHand = "Hips/Spine/Chest/LeftUpperArm/LeftLowerArm/LeftHand";
constexpr const char* kRightHand = "Hips/Spine/Chest/RightUpperArm/RightLowerArm/RightHand";
constexpr const char* kLeftFoot = "Hips/LeftThigh/LeftShin/LeftFoot";
constexpr const char* kRightFoot = "Hips/RightThigh/RightShin/RightFoot";

// World distance between a bone of the driver and a target given by its path from the bus root.
float gap(const GameObject& bus, const char* bone, const char* target) {
  const GameObject* end = bus.find_child(std::string("MainBody/Driver/") + bone);
  const GameObject* goal = bus.find_child(target);
  // A gtest ASSERT can't be used in a function that returns a value, so a missing object is
  // reported here and the next line leaves early.
  EXPECT_TRUE(end && goal) << bus.path() << ": " << bone << " or " << target;
  // The huge distance also fails the callers' "less than" checks. The clutch check asks for
  // "greater than" and would pass with it, so there only the expectation above reports the missing
  // object.
  if (!end || !goal) return 1e9f;
  return glm::distance(end->transform().position(), goal->transform().position());
}

// At rest: hands on the grips, right foot on the throttle, the left foot in the seated pose.
void expect_driver_at_the_wheel(const GameObject& bus) {
  // Several buses go through this helper, so the path tells which one failed.
  SCOPED_TRACE(bus.path());
  const BikeAnimation* anim = bus.find_child("MainBody/Driver")->get_component<BikeAnimation>();
  ASSERT_NE(anim, nullptr);
  EXPECT_TRUE(anim->ikActive);
  EXPECT_LT(gap(bus, kLeftHand, "MainBody/SteeringWheel/LeftGrip"), 1e-3f);
  EXPECT_LT(gap(bus, kRightHand, "MainBody/SteeringWheel/RightGrip"), 1e-3f);
  EXPECT_LT(gap(bus, kRightFoot, "MainBody/Throttle"), 1e-3f);
  // The opposite of the three checks above: a foot lying on the clutch would mean it is pinned
  // even at rest.
  EXPECT_GT(gap(bus, kLeftFoot, "MainBody/Clutch"), 0.02f) << "below speed 30 the left foot is not pinned";
  const auto* control = bus.get_component<BikeControl>();
  EXPECT_EQ(control->bikeSetting.bikerMan.get(), bus.find_child("MainBody/Driver")) << "the camera's rider";
}

TEST(DriverFigure, AtTheWheelOfBothTestDriveBuses) {
  // Created before the scene, so errors logged while loading are counted as well as those from the
  // frames.
  LogCapture log;
  TestDrive drive;
  ASSERT_TRUE(drive.loaded());
  for (int i = 0; i < 60; ++i) drive.frame();
  EXPECT_EQ(log.count(LogLevel::error), 0);
  expect_driver_at_the_wheel(*drive.engine().find("Bus"));
  expect_driver_at_the_wheel(*drive.engine().find("Bus2"));
}

TEST(DriverFigure, TheSwitchHandsTheWheelAndTheCameraToTheBlueBus) {
  TestDrive drive;
  ASSERT_TRUE(drive.loaded());
  GameObject& yellow = *drive.engine().find("Bus");
  GameObject& blue = *drive.engine().find("Bus2");
  BikeCamera& camera = *drive.engine().find("Main Camera")->get_component<BikeCamera>();
  for (int i = 0; i < 10; ++i) drive.frame();
  // Index 1 is the second bus. No frame runs before the next two checks, so the camera must have
  // its new target and rider by the time this call returns.
  drive.engine().find("Switcher")->get_component<BikeSwitch>()->CurrentBikeActive(1);
  EXPECT_EQ(camera.target.get(), &blue);
  EXPECT_EQ(camera.BikerMan.get(), blue.find_child("MainBody/Driver"));
  const Vec3 yellow_start = yellow.transform().position(), blue_start = blue.transform().position();
  drive.input().set_axis("Vertical", 1.0f);
  for (int i = 0; i < 100; ++i) drive.frame();
  EXPECT_GT(glm::distance(blue.transform().position(), blue_start), 3.0f) << "the blue bus drives off";
  // Both buses live in the same engine and the throttle axis is shared, so this shows that the
  // parked bus ignores it.
  EXPECT_LT(glm::distance(yellow.transform().position(), yellow_start), 0.2f) << "the yellow one stays parked";
  EXPECT_LT(glm::distance(camera.transform().position(), blue.transform().position()), 25.0f) << "the camera follows";
}

TEST(TestDriveButtons, EachButtonDoesWhatItSays) {
  LogCapture log;
  TestDrive drive;
  ASSERT_TRUE(drive.loaded());
  drive.frame();
  Engine& engine = drive.engine();
  const BikeCamera& camera = *engine.find("Main Camera")->get_component<BikeCamera>();
  // Taken from the yellow bus once and used for every case, whichever bus is being driven.
  const PoliceLights& lights = *engine.find("Bus")->get_component<PoliceLights>();
  const LightingPreset& time_of_day = *engine.find("TimeOfDay")->get_component<LightingPreset>();
  struct Case {
    const char* button;
    const char* target;  // the camera's after
    bool lights_on;
    const char* preset;
    const char* why;
  };
  // The rows are one continuous session, not separate cases: each expected state includes what the
  // earlier presses did. The light bar goes on in the fourth row, stays on through both time
  // changes and goes off in the last. Adding, removing or moving a row changes what the later ones
  // must expect.
  const Case cases[] = {
      {"HUD/DriveBus2", "Bus2", false, "day", "the blue bus takes the wheel and the camera"},
      {"HUD/PoliceLightsButton", "Bus2", false, "day", "the blue bus has no light bar: nothing changes"},
      {"HUD/DriveBus1", "Bus", false, "day", "back to the yellow bus"},
      {"HUD/PoliceLightsButton", "Bus", true, "day", "its bar, authored off, goes on at the first press"},
      {"HUD/TimeButton", "Bus", true, "dusk", "day to dusk"},
      {"HUD/TimeButton", "Bus", true, "night", "dusk to night"},
      {"HUD/PoliceLightsButton", "Bus", false, "night", "and the bar off again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    UiButton* button = engine.find(c.button)->get_component<UiButton>();
    ASSERT_NE(button, nullptr) << c.button;
    // Runs the button's click actions directly, so neither the pointer nor the layout takes part
    // in this test.
    button->run(button->onClick, "onClick");
    drive.frame();
    EXPECT_EQ(camera.target.get(), engine.find(c.target));
    EXPECT_EQ(lights.activeLight, c.lights_on);
    EXPECT_EQ(time_of_day.current, c.preset);
  }
  EXPECT_EQ(log.count(LogLevel::error), 0);
}

TEST(TestDriveButtons, CaptionsFitTheirButtons) {
  TestDrive drive;
  ASSERT_TRUE(drive.loaded());
  drive.frame();
  UiSystem& ui = *drive.engine().system<UiSystem>();
  UiSystem measuring;  // loads the fonts the captions are drawn in
  for (const Vec2 screen : {Vec2(640, 360), Vec2(1280, 720), Vec2(1920, 1080)}) {
    // Laid out anew for each screen size before the scale and the button's rectangle are read
    // below.
    ui.layout(screen);
    for (const char* name : {"HUD/DriveBus1", "HUD/DriveBus2", "HUD/PoliceLightsButton", "HUD/TimeButton"}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(int(screen.x)));
      const UiButton& button = *drive.engine().find(name)->get_component<UiButton>();
      const UiText& caption = *drive.engine().find(std::string(name) + "/Label")->get_component<UiText>();
      // Captions are measured at the size they have on this screen: a font size of 24 at scale 0.5
      // is 12 pixels.
      const float pixels = caption.fontSize * ui.scale();
      ImFont* font = measuring.font(pixels, caption.bold);
      ASSERT_NE(font, nullptr);
      // With no limit on width and no wrapping, this is the length of the caption set as one line.
      const float width = font->CalcTextSizeA(pixels, FLT_MAX, 0.0f, caption.text.c_str()).x;
      // The margin is 12 units a side and scales with the rest, so at scale 0.5 the button must be
      // 12 pixels wider than its text.
      EXPECT_LE(width + 2 * 12 * ui.scale(), button.screen_quad().rect.size.x)
          << '"' << caption.text << "\" needs its button's width with a margin each side";
    }
  }
}

TEST(DriverFigure, AtTheWheelOfEveryLevelBusModel) {
  LogCapture log;
  // The component types, asset kinds and scene settings are registered before the scene text that
  // relies on them is loaded.
  register_vehicle_components();
  register_render_asset_kinds();
  register_scene_settings();
  Engine engine;
  add_builtin_render_assets(engine);
  PhysicsSystem::of(engine);
  engine.add_system(std::make_unique<AudioSystem>(engine, /*headless=*/true));
  // Models are reached through references only: a switcher's list holds them.
  std::string models;
  // Builds the quoted names for the JSON list, with a comma before each one but the first:
  // "models/Bus0", "models/Bus1" and so on up to Bus9.
  for (int k = 0; k < 10; ++k) models += (k ? ", " : "") + std::string("\"models/Bus") + std::to_string(k) + "\"";
  // The street is a box 1 thick centred at y = -0.5, so its top lies at y = 0.
  const std::string text = R"({"include": ["buses.json"], "objects": [
      {"name": "Street", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [400, 1, 400]}]},
      {"name": "Fleet", "components": [{"type": "BikeSwitch", "Bikes": [)" + models + R"(]}]}]})";
  std::string error;
  ASSERT_TRUE(load_scene_text(engine, text, source_dir() + "/assets/scenes/bus_models.json", error)) << error;
  std::vector<GameObject*> buses;
  for (int k = 0; k < 10; ++k) {
    const GameObject* model = engine.find("Fleet")->get_component<BikeSwitch>()->Bikes[static_cast<size_t>(k)].get();
    ASSERT_NE(model, nullptr) << k;
    GameObject& copy = engine.instantiate(*model);
    // A row 20 apart and centred on the street: bus 0 stands at x = -90, bus 9 at x = 90, well
    // inside the street's 200 to each side.
    copy.transform().set_position({k * 20.0f - 90.0f, 0.7f, 0.0f});
    copy.set_active(true);
    buses.push_back(&copy);
  }
  // 1.2 s for the buses to settle and the figures to be posed before they are measured.
  for (int i = 0; i < 60; ++i) engine.run_frame(0.02f);
  EXPECT_EQ(log.count(LogLevel::error), 0);
  for (GameObject* bus : buses) expect_driver_at_the_wheel(*bus);

  const PoliceLights* lights = buses[0]->get_component<PoliceLights>();
  ASSERT_NE(lights, nullptr) << "the first bus carries the light bar";
  EXPECT_FALSE(lights->activeLight) << "authored off, so the camera's first switch lights it";
  EXPECT_EQ(lights->RedLights.size(), 2u);
  EXPECT_EQ(lights->BlueLights.size(), 2u);
  EXPECT_EQ(lights->policeAudioClips.size(), 3u);
  EXPECT_TRUE(lights->policeAudioSource);
  // The flag alone would not show that the lamps are dark, so each red lamp is checked too.
  for (const Ref<Light>& lamp : lights->RedLights) EXPECT_FALSE(lamp->enabled()) << "dark while off";
  // The second bus stands for a model without the bar.
  EXPECT_EQ(buses[1]->get_component<PoliceLights>(), nullptr);
}

}  // namespace
}  // namespace rr
