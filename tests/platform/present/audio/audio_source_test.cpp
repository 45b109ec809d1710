// Audio sources on the null device: play, stop and is-playing over time, pitch and loops, the
// master volume and the window's mute, the listener, and that headless runs open no device.
#include <gtest/gtest.h>

#include <AL/alc.h>

#include <map>
#include <memory>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/present/audio/audio_system.h"
#include "platform/scene/scene_file.h"

namespace rr {
namespace {

// Runs audio sources through engine frames of fixed length and checks what they report, so time
// here is frame time and not the wall clock. The fixture tests share an engine with a headless
// audio system; the later tests build their own engine, one of them around a device that records
// what it is told. The usual order is to register the components, add the audio system, create a
// source, give it a clip found by name, call Play and then run frames. Play, Stop and turning an
// object off are checked without a frame in between, while field, volume and listener changes are
// checked after one.
class AudioTest : public testing::Test {
 protected:
  void SetUp() override {
    register_audio_components();
    audio_ = &engine_.add_system(std::make_unique<AudioSystem>(engine_, /*headless=*/true));
  }
  // Each call makes a new object, so a test may hold several sources at once. The source is
  // returned silent: the caller sets further fields and calls Play. The reference is good until
  // the object is destroyed.
  AudioSource& source(const std::string& clip_name, bool loop = false) {
    AudioSource& s = engine_.create_object("Speaker").add_component<AudioSource>();
    s.set_clip(audio_->find_clip(clip_name));
    s.loop = loop;
    return s;
  }
  // Runs frames of 1/50 s for `seconds` of unscaled time.
  void run(double seconds) {
    // Adding 0.5 before the cast rounds to the nearest whole frame: 0.248 s is 12.4 frames and
    // runs 12, which is 0.24 s. A call is thus off by at most about 10 ms, well inside the 0.1 s
    // margins the tests leave.
    for (int i = 0; i < static_cast<int>(seconds * 50.0 + 0.5); ++i) engine_.run_frame(0.02f);
  }

  Engine engine_;
  // Borrowed: the engine owns the system, so this pointer must not be deleted or used after
  // engine_ is gone.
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
    // Runs only the difference, 0.2 s, because the source has already played up to
    // still_playing_at. The two checks bracket the expected end by 0.1 s on each side.
    run(c.stopped_by - c.still_playing_at);
    EXPECT_FALSE(s.isPlaying());
    engine_.destroy(s.object());
    // A frame of zero length gives the engine a pass after the destroy without adding play time
    // before the next case.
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
  // Stops 0.2 s short of the end, so the 0.4 s after the second Play reach 0.2 s past where the
  // first pass would have finished. With a 1 s clip the second Play comes at 0.8 s and the check
  // at 1.2 s: only a restart can still be playing. The clip has to be longer than 0.4 s for this
  // to hold.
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
  // Even a looping source loses its playing state when its object is turned off; it is stopped,
  // not paused, and needs a new Play.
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
  // The cases run in order on one system, so the last also shows that the mute lifts: the gain
  // goes from 0 while muted back to 1.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    engine_.clock().master_volume = c.master_volume;
    audio_->set_output_muted(c.muted);
    engine_.run_frame(0.02f);
    EXPECT_FLOAT_EQ(audio_->listener_gain(), c.gain);
    // The clock keeps the value as written, 1.7 included; clamping and muting affect the listener
    // gain alone.
    EXPECT_FLOAT_EQ(engine_.clock().master_volume, c.master_volume) << "the mute never writes the volume";
  }
}

TEST_F(AudioTest, TheListenerFollowsTheActiveListenerComponent) {
  audio_->set_listener_provider([] { return ListenerPose{{5, 0, 0}, {0, 0, 1}, {0, 1, 0}}; });
  engine_.run_frame(0.02f);
  EXPECT_EQ(audio_->listener().position, Vec3(5, 0, 0)) << "no listener component: the provider";
  SceneObject& camera = engine_.create_object("Camera");
  // The provider stays set, so this also shows that an active listener component wins over it.
  camera.add_component<AudioListener>();
  camera.transform().set_position({1, 2, 3});
  camera.transform().set_euler_angles({0, 90, 0});  // facing +x
  engine_.run_frame(0.02f);
  EXPECT_EQ(audio_->listener().position, Vec3(1, 2, 3));
  // Compared with a tolerance because the direction comes out of a rotation in floating point.
  EXPECT_NEAR(audio_->listener().forward.x, 1.0f, 1e-5f);
}

// A device that remembers what each voice was last told, over the null device's bookkeeping.
class RecordingDevice final : public AudioDevice {
 public:
  // An entry appears when a setter first names the voice, not in create_voice, so the size of the
  // map counts voices that were told something.
  struct Voice {
    float gain = 1, pitch = 1;
    bool looping = false, spatial = false;
    Vec3 position{0};
  };
  // Hands out the voice ids and keeps the playing state. Pitch and looping are passed on to it
  // along with buffers, play, stop and time; gain and position are only recorded.
  std::unique_ptr<AudioDevice> inner = make_null_audio_device();
  std::map<AudioVoiceId, Voice> voices;
  // Counts the gain, pitch, looping and position setters only; play, stop, buffer and listener
  // calls leave it alone.
  int calls = 0;

  bool has_output() const override { return false; }
  std::string describe() const override { return "recording"; }
  AudioBufferId upload(const AudioClip& clip) override { return inner->upload(clip); }
  AudioVoiceId create_voice() override { return inner->create_voice(); }
  void destroy_voice(AudioVoiceId v) override { inner->destroy_voice(v); }
  void set_buffer(AudioVoiceId v, AudioBufferId b) override { inner->set_buffer(v, b); }
  void set_gain(AudioVoiceId v, float g) override { ++calls, voices[v].gain = g; }
  void set_pitch(AudioVoiceId v, float p) override { ++calls, voices[v].pitch = p, inner->set_pitch(v, p); }
  void set_looping(AudioVoiceId v, bool l) override { ++calls, voices[v].looping = l, inner->set_looping(v, l); }
  void set_position(AudioVoiceId v, glm::vec3 p, bool s) override { ++calls, voices[v].position = p, voices[v].spatial = s; }
  void play(AudioVoiceId v) override { inner->play(v); }
  void stop(AudioVoiceId v) override { inner->stop(v); }
  bool is_playing(AudioVoiceId v) const override { return inner->is_playing(v); }
  void set_listener(const ListenerPose&) override {}
  void set_listener_gain(float) override {}
  void advance(double s) override { inner->advance(s); }
};

TEST(AudioSourceFields, WhatGameCodeWritesReachesTheVoiceNextFrame) {
  register_audio_components();
  Engine engine;
  auto owned = std::make_unique<RecordingDevice>();
  // Taken before the move below. Moving the pointer hands over ownership but leaves the device at
  // the same address, so the reference holds as long as the audio system keeps it.
  RecordingDevice& device = *owned;
  AudioSystem& audio = engine.add_system(std::make_unique<AudioSystem>(engine, std::move(owned)));
  SceneObject& bus = engine.create_object("Bus");
  bus.transform().set_position({10, 0, 5});
  AudioSource& s = bus.add_component<AudioSource>();
  s.set_clip(audio.find_clip("engine_low"));
  s.loop = true;
  s.Play();

  struct Case {
    float volume, pitch;
    bool mute;
    float spatial_blend;
    float gain;
    bool spatial;
    const char* why;
  };
  const Case kCases[] = {
      {0.5f, 1.4f, false, 0.0f, 0.5f, false, "the engine loop's volume and pitch as written"},
      {1.8f, 1.0f, false, 0.0f, 1.0f, false, "a volume above 1 plays at 1"},
      {-0.4f, 1.0f, false, 0.0f, 0.0f, false, "a lerp toward 1.8 - Pitch below 0 plays silent"},
      {0.7f, 1.0f, true, 0.0f, 0.0f, false, "muted keeps playing at gain 0"},
      {0.7f, 1.0f, false, 1.0f, 0.7f, true, "placed in the world at the bus"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    s.volume = c.volume;
    s.pitch = c.pitch;
    s.mute = c.mute;
    s.spatialBlend = c.spatial_blend;
    engine.run_frame(0.02f);
    // Must stop the test on failure, since the next line dereferences begin(). One source is
    // expected to use one voice through all the cases.
    ASSERT_EQ(device.voices.size(), 1u);
    const auto& voice = device.voices.begin()->second;
    EXPECT_FLOAT_EQ(voice.gain, c.gain);
    EXPECT_FLOAT_EQ(voice.pitch, c.pitch);
    EXPECT_TRUE(voice.looping);
    EXPECT_EQ(voice.spatial, c.spatial);
    if (c.spatial) {
      EXPECT_EQ(voice.position, Vec3(10, 0, 5));
    }
    EXPECT_TRUE(s.isPlaying());
  }
  // The fields still hold the last case's values, so a further frame must make no setter call:
  // values go to the device only when they differ from what was last sent.
  const int before = device.calls;
  engine.run_frame(0.02f);
  EXPECT_EQ(device.calls, before) << "nothing changed: nothing is sent";
}

TEST(AudioDevice, OpenAlFrameFlipsOnlyZ) {
  EXPECT_EQ(to_openal({1, 2, 3}), Vec3(1, 2, -3)) << "right stays right, up stays up, forward becomes -z";
}

TEST(AudioDevice, HeadlessRunsOpenNoDevice) {
  register_audio_components();
  Engine engine;
  AudioSystem& audio = engine.add_system(std::make_unique<AudioSystem>(engine, /*headless=*/true));
  EXPECT_FALSE(audio.has_output());
  // The current context belongs to the whole process, so this relies on no earlier code having
  // left one current. It is asked again after Play and a frame, which would catch a device opened
  // late.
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
  // A machine where OpenAL cannot open a device skips the test instead of failing it.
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
  // The source is checked after one frame, with no call to Play: the scene's playOnAwake has to
  // start it.
  engine.run_frame(0.02f);
  AudioSource* s = engine.find("Bus")->get_component<AudioSource>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->clip.name(), "engine_high");
  EXPECT_TRUE(s->isPlaying()) << "play on awake";

  // A misspelt clip name must fail the load, and the error must quote the name so that the author
  // of the scene can find it.
  const std::string unknown = R"({"objects": [{"name": "Bus", "components": [{"type": "AudioSource", "clip": "engine_hgih"}]}]})";
  EXPECT_FALSE(load_scene_text(engine, unknown, "typo.json", error));
  EXPECT_NE(error.find("engine_hgih"), std::string::npos) << error;
}

}  // namespace
}  // namespace rr
