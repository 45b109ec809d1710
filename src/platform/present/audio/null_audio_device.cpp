// The headless audio device: no output, exact bookkeeping. A voice plays its clip forward at its
// pitch as time is advanced and stops at the clip's end unless it loops, the way OpenAL would.
#include <unordered_map>
#include <vector>

#include "platform/present/audio/audio_device.h"

namespace rr {
namespace {

// Tracks by arithmetic alone whether each voice would still be sounding. upload() keeps just a
// clip's length, a voice refers to it through its buffer id, and time moves only when advance() is
// called. A voice needs set_buffer() before play() for anything to start, and calls with an
// unknown voice id do nothing. Gain, position and listener settings are ignored because they don't
// affect when a clip ends.
class NullAudioDevice final : public AudioDevice {
 public:
  bool has_output() const override { return false; }
  std::string describe() const override { return "null audio (no device opened)"; }

  AudioBufferId upload(const AudioClip& clip) override {
    buffer_seconds_.push_back(clip.seconds());
    // The id is the count after the push, so ids start at 1 and 0 stays free for "no buffer";
    // length_of() subtracts the 1 again.
    return static_cast<AudioBufferId>(buffer_seconds_.size());
  }

  AudioVoiceId create_voice() override {
    voices_.emplace(++last_voice_, Voice{});
    return last_voice_;
  }
  void destroy_voice(AudioVoiceId voice) override { voices_.erase(voice); }

  void set_buffer(AudioVoiceId voice, AudioBufferId buffer) override {
    if (Voice* v = find(voice)) {
      v->buffer = buffer;
      v->playing = false;
      v->offset = 0.0;
    }
  }
  void set_gain(AudioVoiceId, float) override {}
  void set_pitch(AudioVoiceId voice, float pitch) override {
    if (Voice* v = find(voice)) v->pitch = pitch;
  }
  void set_looping(AudioVoiceId voice, bool looping) override {
    if (Voice* v = find(voice)) v->looping = looping;
  }
  void set_position(AudioVoiceId, glm::vec3, bool) override {}

  void play(AudioVoiceId voice) override {
    if (Voice* v = find(voice)) {
      v->offset = 0.0;
      // As set_buffer() clears the flag too, a playing voice has a length above zero, which
      // advance() needs when it divides by it.
      v->playing = length_of(*v) > 0.0;  // nothing to play: stops at once, as OpenAL does
    }
  }
  void stop(AudioVoiceId voice) override {
    if (Voice* v = find(voice)) v->playing = false;
  }
  bool is_playing(AudioVoiceId voice) const override {
    const auto it = voices_.find(voice);
    return it != voices_.end() && it->second.playing;
  }

  void set_listener(const ListenerPose&) override {}
  void set_listener_gain(float) override {}

  void advance(double seconds) override {
    for (auto& [id, v] : voices_) {
      if (!v.playing) continue;
      v.offset += seconds * v.pitch;
      const double length = length_of(v);
      if (v.offset < length) continue;
      if (v.looping) {
        // Drops all whole loops at once, so a step longer than the clip still lands inside it:
        // with a length of 2 s, an offset of 7 s holds 3 full loops and becomes 1 s.
        v.offset -= length * static_cast<long long>(v.offset / length);
      } else {
        v.playing = false;
      }
    }
  }

 private:
  struct Voice {
    AudioBufferId buffer = 0;
    float pitch = 1.0f;
    bool looping = false;
    bool playing = false;
    double offset = 0.0;  // seconds into the clip
  };

  Voice* find(AudioVoiceId voice) {
    const auto it = voices_.find(voice);
    return it == voices_.end() ? nullptr : &it->second;
  }
  double length_of(const Voice& v) const {
    return v.buffer == 0 || v.buffer > buffer_seconds_.size() ? 0.0 : buffer_seconds_[v.buffer - 1];
  }

  std::vector<double> buffer_seconds_;
  std::unordered_map<AudioVoiceId, Voice> voices_;
  AudioVoiceId last_voice_ = 0;
};

}  // namespace

std::unique_ptr<AudioDevice> make_null_audio_device() { return std::make_unique<NullAudioDevice>(); }

}  // namespace rr
