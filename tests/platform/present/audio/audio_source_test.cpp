// Audio sources on the null device: play, stop and is-playing over time, pitch and loops, the
// master volume and the window's mute, the listener, and that headless runs open no device.
#include <gtest/gtest.h>

#include <AL/alc.h>

#include <memory>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/audio/audio_system.h"
#include "platform/scene/scene_file.h"

namespace rr {
namespace {

class AudioTest : public testing::Test {
 protected:
  void SetUp() override {
    register_audio_components();
    audio_ = &engine_.add_system(std::make_unique<AudioSystem>(engine_, /*headless=*/true));
  }
  AudioSource& source(const std::string& clip_name, bool loop = false) {
    AudioSource& s = engine_.create_object("Speaker").add_component<AudioSource>();
    s.set_clip(audio_->find_clip(clip_name));
    s.loop = loop;
    return s;
  }
  // Runs frames of 1/50 s for `seconds` of unscaled time.
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 50.0 + 0.5); ++i) engine_.run_frame(0.02f);
  }

  Engine engine_;
  AudioSystem* audio_ = nullptr;
};

TEST_F(AudioTest, AOneShotPlaysForItsLengthAtItsPitch) {
  struct Case {
    float pitch;
    double still_playing_at, stopped_by;
    const char* why;
  };
  const double chime = audio_->find_clip("chime")->seconds();
  const Case kCases[] = {
      {1.0f, chime - 0.1, chime + 0.1, "as synthesised"},
      {2.0f, chime / 2 - 0.1, chime / 2 + 0.1, "twice as fast: half as long"},
      {0.5f, chime * 2 - 0.1, chime * 2 + 0.1, "half speed: twice as long"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    AudioSource& s = source("chime");
    s.pitch = c.pitch;
    EXPECT_FALSE(s.isPlaying()) << "nothing plays before Play";
    s.Play();
    EXPECT_TRUE(s.isPlaying()) << "playing at once, as game code checks right after starting";
    run(c.still_playing_at);
    EXPECT_TRUE(s.isPlaying());
    run(c.stopped_by - c.still_playing_at);
    EXPECT_FALSE(s.isPlaying());
    engine_.destroy(s.object());
    engine_.run_frame(0.0f);
  }
}

TEST_F(AudioTest, LoopsPlayUntilStoppedAndPlayRestarts) {
  AudioSource& engine_loop = source("engine_idle", /*loop=*/true);
  engine_loop.Play();
  run(3.0);
  EXPECT_TRUE(engine_loop.isPlaying());
  engine_loop.Stop();
  EXPECT_FALSE(engine_loop.isPlaying());

  AudioSource& crash = source("crash_thud");
  crash.Play();
  run(crash.pass_seconds() - 0.2);
  crash.Play();  // a second hit restarts the clip from its start
  run(0.4);
  EXPECT_TRUE(crash.isPlaying()) << "played from the start again";
}

TEST_F(AudioTest, SourcesWithoutAClipOrTurnedOffAreSilent) {
  AudioSource& empty = engine_.create_object("Empty").add_component<AudioSource>();
  empty.Play();
  EXPECT_FALSE(empty.isPlaying()) << "no clip: nothing to play";

  AudioSource& siren = source("siren_wail", true);
  siren.Play();
  siren.object().set_active(false);
  EXPECT_FALSE(siren.isPlaying()) << "an object turned off falls silent";
  siren.object().set_active(true);
  EXPECT_FALSE(siren.isPlaying()) << "and does not start again by itself";
}

TEST_F(AudioTest, TheListenerGainIsTheMasterVolumeUnlessMuted) {
  struct Case {
    float master_volume;
    bool muted;
    float gain;
    const char* why;
  };
  const Case kCases[] = {
      {1.0f, false, 1.0f, "full volume"},
      {0.0f, false, 0.0f, "a page set the volume to 0"},
      {1.0f, true, 0.0f, "the window is minimised"},
      {0.0f, true, 0.0f, "both"},
      {1.7f, false, 1.0f, "clamped to 1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    engine_.clock().master_volume = c.master_volume;
    audio_->set_output_muted(c.muted);
    engine_.run_frame(0.02f);
    EXPECT_FLOAT_EQ(audio_->listener_gain(), c.gain);
    EXPECT_FLOAT_EQ(engine_.clock().master_volume, c.master_volume) << "the mute never writes the volume";
  }
}

TEST_F(AudioTest, TheListenerFollowsTheActiveListenerComponent) {
  audio_->set_listener_provider([] { return ListenerPose{{5, 0, 0}, {0, 0, 1}, {0, 1, 0}}; });
  engine_.run_frame(0.02f);
  EXPECT_EQ(audio_->listener().position, Vec3(5, 0, 0)) << "no listener component: the provider";
  GameObject& camera = engine_.create_object("Camera");
  camera.add_component<AudioListener>();
  camera.transform().set_position({1, 2, 3});
  camera.transform().set_euler_angles({0, 90, 0});  // facing +x
  engine_.run_frame(0.02f);
  EXPECT_EQ(audio_->listener().position, Vec3(1, 2, 3));
  EXPECT_NEAR(audio_->listener().forward.x, 1.0f, 1e-5f);
}

TEST(AudioDevice, OpenAlFrameFlipsOnlyZ) {
  EXPECT_EQ(to_openal({1, 2, 3}), Vec3(1, 2, -3)) << "right stays right, up stays up, forward becomes -z";
}

TEST(AudioDevice, HeadlessRunsOpenNoDevice) {
  register_audio_components();
  Engine engine;
  AudioSystem& audio = engine.add_system(std::make_unique<AudioSystem>(engine, /*headless=*/true));
  EXPECT_FALSE(audio.has_output());
  EXPECT_EQ(alcGetCurrentContext(), nullptr) << "no OpenAL context was made";
  AudioSource& s = engine.create_object("S").add_component<AudioSource>();
  s.set_clip(audio.find_clip("warning_beep"));
  s.Play();
  engine.run_frame(0.02f);
  EXPECT_TRUE(s.isPlaying()) << "state is still kept";
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
}

TEST(AudioDevice, TheOpenAlDeviceOpensOnTheNullDriver) {
  // ALSOFT_DRIVERS=null (set for every test) gives a silent but real OpenAL device.
  LogMute quiet;
  register_audio_components();
  Engine engine;
  AudioSystem& audio = engine.add_system(std::make_unique<AudioSystem>(engine, /*headless=*/false));
  if (!audio.has_output()) GTEST_SKIP() << "no OpenAL device on this machine";
  AudioSource& s = engine.create_object("S").add_component<AudioSource>();
  s.set_clip(audio.find_clip("engine_low"));
  s.loop = true;
  s.Play();
  engine.run_frame(0.02f);
  EXPECT_TRUE(s.isPlaying());
  s.Stop();
  EXPECT_FALSE(s.isPlaying());
}

TEST(AudioScene, SourcesNameTheirClipsInSceneFiles) {
  register_audio_components();
  Engine engine;
  engine.add_system(std::make_unique<AudioSystem>(engine, true));
  const std::string scene = R"({"objects": [{"name": "Bus", "components": [
      {"type": "AudioSource", "clip": "engine_high", "volume": 0.4, "pitch": 1.5, "loop": true,
       "playOnAwake": true, "spatialBlend": 1}]}]})";
  std::string error;
  ASSERT_TRUE(load_scene_text(engine, scene, "audio.json", error)) << error;
  engine.run_frame(0.02f);
  AudioSource* s = engine.find("Bus")->get_component<AudioSource>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->clip.name(), "engine_high");
  EXPECT_TRUE(s->isPlaying()) << "play on awake";

  const std::string unknown = R"({"objects": [{"name": "Bus", "components": [{"type": "AudioSource", "clip": "engine_hgih"}]}]})";
  EXPECT_FALSE(load_scene_text(engine, unknown, "typo.json", error));
  EXPECT_NE(error.find("engine_hgih"), std::string::npos) << error;
}

}  // namespace
}  // namespace rr
