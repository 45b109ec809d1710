#pragma once
// Audio in the engine: the output device (OpenAL, or null headless), the synthesised clips as
// named assets, the audio source and listener components, the master volume and the mute of a
// minimised window. Sections: clip assets · components · the system.
//
// Each frame (on_render, after the UI pass) the system pushes every source's fields to its voice,
// so game code may write `volume` and `pitch` directly, as it does for the engine loops; places
// the listener on the active AudioListener (or where the listener provider says: the active
// camera); and sets the overall gain to the clock's master volume, or 0 while muted. The null
// device plays its voices forward by the frame's unscaled time, so "is it still playing?" behaves
// as with speakers.
//
// Volumes are clamped to [0, 1]; pitch is a playback speed factor (1 = as synthesised).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/system.h"
#include "platform/present/audio/audio_device.h"
#include "platform/present/audio/clip_synth.h"

namespace rr {

class AudioSystem;

// ---- clip assets -----------------------------------------------------------------------------

// A clip that scene files name ("engine_idle"); its samples and its buffer on the current device.
class AudioClipAsset : public Asset {
 public:
  std::shared_ptr<const AudioClip> clip;
  AudioBufferId buffer = 0;

  double seconds() const { return clip ? clip->seconds() : 0.0; }
};

// ---- components ------------------------------------------------------------------------------

class AudioSource : public Component {
 public:
  AssetRef<AudioClipAsset> clip;
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  bool playOnAwake = false;
  bool mute = false;
  float spatialBlend = 0.0f;  // 0: heard flat at the listener; 1: placed in the world

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<AudioSource>& ops);

  void on_create() override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

  // Starts the clip from its beginning (also when already playing).
  void Play();
  void Stop();
  bool isPlaying() const;
  void SetVolume(float value) { volume = value; }
  void SetMute(bool value) { mute = value; }
  // Changes the clip (stops the source, as a real device does).
  void set_clip(std::shared_ptr<AudioClipAsset> asset);

  // Seconds one pass of the clip takes at the current pitch (0 without a clip).
  double pass_seconds() const;

 private:
  friend class AudioSystem;
  AudioSystem* system() const;
  void push_to_voice(AudioSystem& audio);

  AudioVoiceId voice_ = 0;
  const AudioClipAsset* voice_clip_ = nullptr;
  // What the voice was last given: only changes are sent (a city has many sources).
  struct Pushed {
    float gain = -1.0f, pitch = -1.0f;
    int looping = -1, spatial = -1;
    Vec3 position{0.0f};
  } pushed_;
  bool wants_play_ = false;  // a Play() while the component had no voice yet
  // Without an audio system (unit tests of other modules): state kept from the clock.
  bool playing_ = false;
  double started_at_ = 0.0;
};

// Marks where the game listens from; put it on the camera. The first active one wins.
class AudioListener : public Component {
 public:
  void on_enable() override;
  void on_disable() override;
};

// ---- the system ------------------------------------------------------------------------------

class AudioSystem : public EngineSystem {
 public:
  // Null device when `headless` or when no OpenAL device opens (logged). Registers every clip of
  // clip_names() as an asset of `engine` under its name.
  AudioSystem(Engine& engine, bool headless);
  // With a device of the caller's choosing (tests).
  AudioSystem(Engine& engine, std::unique_ptr<AudioDevice> device);
  ~AudioSystem() override;

  AudioDevice& device() { return *device_; }
  bool has_output() const { return device_->has_output(); }

  // The window's mute on minimise; the master volume itself belongs to the game's pages.
  void set_output_muted(bool muted) { output_muted_ = muted; }
  bool output_muted() const { return output_muted_; }
  // Where the listener is when no AudioListener is active (the window build: the active camera).
  void set_listener_provider(std::function<std::optional<ListenerPose>()> provider) {
    listener_provider_ = std::move(provider);
  }
  const ListenerPose& listener() const { return listener_; }
  float listener_gain() const { return listener_gain_; }

  std::shared_ptr<AudioClipAsset> find_clip(std::string_view name) const;

  void on_frame_begin(Engine& engine) override;
  void on_render(Engine& engine) override;

  // Used by the sources.
  void add(AudioSource& source);
  void remove(AudioSource& source);
  void add(AudioListener& listener);
  void remove(AudioListener& listener);

 private:
  void register_clips(Engine& engine);

  std::unique_ptr<AudioDevice> device_;
  std::vector<std::shared_ptr<AudioClipAsset>> clips_;
  std::vector<AudioSource*> sources_;
  std::vector<AudioListener*> listeners_;  // active ones, in the order they turned on
  std::function<std::optional<ListenerPose>()> listener_provider_;
  ListenerPose listener_;
  float listener_gain_ = 1.0f;
  bool output_muted_ = false;
};

// Registers AudioSource and AudioListener with the component registry.
void register_audio_components();

}  // namespace rr
