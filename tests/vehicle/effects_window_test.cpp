// The police light bar and the driver in a real window: the test drive at dusk and at night with
// the bar flashing red and blue, and the driver at the wheel up close. Writes PNGs into the build
// folder (police_dusk_red.png, police_night_blue.png, police_night_dark.png, driver_close.png)
// for a person to look at, and checks that the lamps light the street around the bus.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "extras/lighting_preset.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/render/presentation.h"
#include "vehicle/bike_camera.h"
#include "vehicle/police_lights.h"
#include "test_drive_window.h"

namespace rr {
namespace {

class PoliceWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    ASSERT_TRUE(testing::open_test_drive(engine_));
    presentation_ = Presentation::of(engine_);
    presentation_->keep_last_frame(true);
    lights_ = engine_.find("Bus")->get_component<PoliceLights>();
    camera_ = engine_.find("Main Camera")->get_component<BikeCamera>();
    time_of_day_ = engine_.find("TimeOfDay")->get_component<LightingPreset>();
    ASSERT_TRUE(lights_ && camera_ && time_of_day_);
    frames(30);  // settled on its wheels, the camera behind
  }

  void frames(int count) {
    for (int i = 0; i < count; ++i) engine_.run_frame(1.0f / 60.0f);
  }
  // Runs frames until the bar shows `step` (at most one cycle and a bit).
  void until_step(int step) {
    for (int i = 0; i < 60 && lights_->lightNum != step; ++i) frames(1);
    ASSERT_EQ(lights_->lightNum, step);
  }
  void shot(const char* name) {
    std::string error;
    ASSERT_TRUE(presentation_->capture_now(std::string(RINGROAD_BINARY_DIR) + "/" + name, &error)) << error;
  }
  // Mean of (red - blue) and (blue - red) over the street below and around the bus in the chase
  // view (the lower middle of the picture, the HUD corners left out).
  struct Tint {
    double red = 0, blue = 0;
  };
  Tint street_tint() const {
    const auto& pixels = presentation_->last_frame();
    const glm::ivec2 size = presentation_->last_frame_size();
    Tint tint;
    long n = 0;
    for (int y = size.y * 55 / 100; y < size.y * 85 / 100; ++y) {
      for (int x = size.x / 4; x < 3 * size.x / 4; ++x) {
        const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * size.x + x) * 4];
        tint.red += p[0] - p[2];
        tint.blue += p[2] - p[0];
        ++n;
      }
    }
    tint.red /= static_cast<double>(n);
    tint.blue /= static_cast<double>(n);
    return tint;
  }

  Engine engine_;
  Presentation* presentation_ = nullptr;
  PoliceLights* lights_ = nullptr;
  BikeCamera* camera_ = nullptr;
  LightingPreset* time_of_day_ = nullptr;
};

TEST_F(PoliceWindow, LampsLightTheStreetAtDuskAndNight) {
  LogMute quiet;
  ASSERT_FALSE(lights_->activeLight) << "authored off";
  time_of_day_->Apply("night");
  frames(2);
  const Tint dark = street_tint();
  shot("police_night_dark.png");

  camera_->PoliceLightSwitch();  // the first press turns the bar on
  ASSERT_TRUE(lights_->activeLight);
  until_step(5);
  const Tint blue = street_tint();
  shot("police_night_blue.png");
  until_step(1);
  const Tint red = street_tint();
  EXPECT_GT(blue.blue, dark.blue + 2.0) << "blue light on the street";
  EXPECT_GT(red.red, dark.red + 2.0) << "red light on the street";

  time_of_day_->Apply("dusk");
  until_step(1);
  frames(1);  // step 1 lasts three frames: still red
  ASSERT_EQ(lights_->lightNum, 1);
  shot("police_dusk_red.png");
  until_step(5);
  shot("police_dusk_blue.png");

  camera_->PoliceLightSwitch();
  frames(2);
  EXPECT_NEAR(street_tint().red, dark.red, 40.0) << "dark again (dusk is warmer than night)";
}

TEST_F(PoliceWindow, DriverAtTheWheelUpClose) {
  LogMute quiet;
  for (int view = 0; view < 3; ++view) camera_->CameraSwitch();  // the view beside the driver
  frames(60);
  shot("driver_close.png");
  // The driver's shirt (blue) fills part of the middle of the picture.
  const auto& pixels = presentation_->last_frame();
  const glm::ivec2 size = presentation_->last_frame_size();
  int shirt = 0;
  for (int y = size.y / 4; y < 3 * size.y / 4; ++y) {
    for (int x = size.x / 4; x < 3 * size.x / 4; ++x) {
      const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * size.x + x) * 4];
      if (p[2] > p[0] + 40 && p[2] > 80) ++shirt;
    }
  }
  EXPECT_GT(shirt, size.x * size.y / 200) << "the driver shows through the side window";
}

}  // namespace
}  // namespace rr
