#pragma once
// Audio output behind one small interface: the OpenAL device of window builds and a null device
// for headless runs. The null device opens nothing, but it tracks every voice's state (playing,
// where in its clip, looping, pitch), so game logic that asks "is it still playing?" behaves the
// same with and without speakers.
//
// A voice is one playing sound: a clip, a gain, a pitch, a loop flag and a place in the world.
// Positions and directions are in game coordinates (left-handed, +x right, +y up, +z forward,
// metres); the OpenAL device converts them to its own right-handed frame in one place.
// Gains are linear (1 = the clip as synthesised). Everything runs on the main thread.

#include <cstdint>
#include <memory>
#include <string>

#include <glm/vec3.hpp>

#include "platform/present/audio/clip_synth.h"

namespace rr {

using AudioBufferId = std::uint32_t;  // 0 = none
using AudioVoiceId = std::uint32_t;   // 0 = none

struct ListenerPose {
  glm::vec3 position{0.0f};
  glm::vec3 forward{0.0f, 0.0f, 1.0f};
  glm::vec3 up{0.0f, 1.0f, 0.0f};
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;

  // True when a real output device is open.
  virtual bool has_output() const = 0;
  // Human-readable name of the device, for the log.
  virtual std::string describe() const = 0;

  virtual AudioBufferId upload(const AudioClip& clip) = 0;

  virtual AudioVoiceId create_voice() = 0;
  virtual void destroy_voice(AudioVoiceId voice) = 0;
  // Changing the buffer stops the voice (as a real device does).
  virtual void set_buffer(AudioVoiceId voice, AudioBufferId buffer) = 0;
  virtual void set_gain(AudioVoiceId voice, float gain) = 0;
  virtual void set_pitch(AudioVoiceId voice, float pitch) = 0;
  virtual void set_looping(AudioVoiceId voice, bool looping) = 0;
  // spatial false: heard at the listener (no panning, no distance fall-off).
  virtual void set_position(AudioVoiceId voice, glm::vec3 position, bool spatial) = 0;
  // Starts from the beginning, also when already playing.
  virtual void play(AudioVoiceId voice) = 0;
  virtual void stop(AudioVoiceId voice) = 0;
  virtual bool is_playing(AudioVoiceId voice) const = 0;

  virtual void set_listener(const ListenerPose& pose) = 0;
  // The listener's overall gain: master volume times the mute of a minimised window.
  virtual void set_listener_gain(float gain) = 0;

  // Advances time by `seconds` of wall-clock time (the null device plays its voices forward;
  // a real device plays on its own and ignores it).
  virtual void advance(double seconds) = 0;
};

// A device that opens nothing and keeps every voice's state.
std::unique_ptr<AudioDevice> make_null_audio_device();

// The default OpenAL output device, or null when none can be opened (the reason is logged and
// the caller falls back to the null device).
std::unique_ptr<AudioDevice> make_openal_audio_device();

// The game's left-handed coordinates as OpenAL's right-handed ones: z flips, x and y stay.
glm::vec3 to_openal(glm::vec3 game);

}  // namespace rr
