// The OpenAL output device. One OpenAL source per voice, one buffer per clip (16-bit mono, so
// every source can be placed in 3D). Distances fall off with the inverse-distance model from
// 4 m, clamped at 150 m, which suits a bus among city blocks.
//
// When a device cannot be opened, or runs out of sources, the problem is logged once and the
// game goes on silent: a voice without an OpenAL source simply never plays.
#include <AL/al.h>
#include <AL/alc.h>
#include "platform/core/log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/present/audio/audio_device.h"

namespace rr {

glm::vec3 to_openal(glm::vec3 game) { return {game.x, game.y, -game.z}; }

namespace {

class OpenAlAudioDevice final : public AudioDevice {
 public:
  OpenAlAudioDevice(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    const char* name = alcGetString(device_, ALC_DEVICE_SPECIFIER);
    name_ = name ? name : "unnamed";
    can_tell_connection_ = alcIsExtensionPresent(device_, "ALC_EXT_disconnect") == ALC_TRUE;
  }

  ~OpenAlAudioDevice() override {
    for (auto& [id, source] : sources_) {
      if (source != 0) alDeleteSources(1, &source);
    }
    if (!buffers_.empty()) alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }

  bool has_output() const override { return true; }
  std::string describe() const override { return "OpenAL device \"" + name_ + "\""; }

  AudioBufferId upload(const AudioClip& clip) override {
    std::vector<std::int16_t> pcm(clip.samples.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) {
      pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(clip.samples[i], -1.0f, 1.0f) * 32767.0f));
    }
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2), clip.sample_rate);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
      log::error("audio: OpenAL refused clip \"{}\" (error 0x{:x}); it stays silent", clip.name, error);
      if (buffer != 0) alDeleteBuffers(1, &buffer);
      buffer = 0;
    }
    buffers_.push_back(buffer);
    return static_cast<AudioBufferId>(buffers_.size());
  }

  AudioVoiceId create_voice() override {
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
      source = 0;
      if (!warned_out_of_sources_) {
        log::error("audio: OpenAL has no more sources ({} in use); further sounds stay silent",
                      sources_.size());
        warned_out_of_sources_ = true;
      }
    } else {
      alSourcef(source, AL_REFERENCE_DISTANCE, 4.0f);
      alSourcef(source, AL_MAX_DISTANCE, 150.0f);
      alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    }
    sources_.emplace(++last_voice_, source);
    return last_voice_;
  }

  void destroy_voice(AudioVoiceId voice) override {
    const auto it = sources_.find(voice);
    if (it == sources_.end()) return;
    if (it->second != 0) {
      alSourceStop(it->second);
      alDeleteSources(1, &it->second);
    }
    sources_.erase(it);
  }

  void set_buffer(AudioVoiceId voice, AudioBufferId buffer) override {
    if (const ALuint s = source(voice)) {
      alSourceStop(s);
      const ALuint al_buffer = buffer == 0 || buffer > buffers_.size() ? 0 : buffers_[buffer - 1];
      alSourcei(s, AL_BUFFER, static_cast<ALint>(al_buffer));
    }
  }
  void set_gain(AudioVoiceId voice, float gain) override {
    if (const ALuint s = source(voice)) alSourcef(s, AL_GAIN, std::max(gain, 0.0f));
  }
  void set_pitch(AudioVoiceId voice, float pitch) override {
    // OpenAL refuses a pitch of 0 or less; a stalled engine keeps a very low pitch instead.
    if (const ALuint s = source(voice)) alSourcef(s, AL_PITCH, std::max(pitch, 0.01f));
  }
  void set_looping(AudioVoiceId voice, bool looping) override {
    if (const ALuint s = source(voice)) alSourcei(s, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
  }
  void set_position(AudioVoiceId voice, glm::vec3 position, bool spatial) override {
    if (const ALuint s = source(voice)) {
      alSourcei(s, AL_SOURCE_RELATIVE, spatial ? AL_FALSE : AL_TRUE);
      const glm::vec3 p = spatial ? to_openal(position) : glm::vec3(0.0f);
      alSource3f(s, AL_POSITION, p.x, p.y, p.z);
    }
  }
  void play(AudioVoiceId voice) override {
    if (const ALuint s = source(voice)) alSourcePlay(s);
  }
  void stop(AudioVoiceId voice) override {
    if (const ALuint s = source(voice)) alSourceStop(s);
  }
  bool is_playing(AudioVoiceId voice) const override {
    const ALuint s = source(voice);
    if (s == 0) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }

  void set_listener(const ListenerPose& pose) override {
    const glm::vec3 p = to_openal(pose.position);
    const glm::vec3 f = to_openal(pose.forward);
    const glm::vec3 u = to_openal(pose.up);
    alListener3f(AL_POSITION, p.x, p.y, p.z);
    const ALfloat orientation[6] = {f.x, f.y, f.z, u.x, u.y, u.z};
    alListenerfv(AL_ORIENTATION, orientation);
  }
  void set_listener_gain(float gain) override { alListenerf(AL_GAIN, std::max(gain, 0.0f)); }

  // OpenAL plays on its own; here we only notice, about once a second, an output device that
  // went away (headphones pulled, a USB card unplugged) and say so once. The game goes on silent.
  void advance(double seconds) override {
    since_check_ += seconds;
    if (since_check_ < 1.0 || lost_ || !can_tell_connection_) return;
    since_check_ = 0.0;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device_, kAlcConnected, 1, &connected);
    if (connected == ALC_FALSE) {
      lost_ = true;
      log::error("audio: OpenAL output device \"{}\" was disconnected; the game goes on silent", name_);
    }
  }

 private:
  static constexpr ALCenum kAlcConnected = 0x313;  // ALC_CONNECTED of the ALC_EXT_disconnect extension
  ALuint source(AudioVoiceId voice) const {
    const auto it = sources_.find(voice);
    return it == sources_.end() ? 0 : it->second;
  }

  ALCdevice* device_;
  ALCcontext* context_;
  std::string name_;
  std::vector<ALuint> buffers_;
  std::unordered_map<AudioVoiceId, ALuint> sources_;
  AudioVoiceId last_voice_ = 0;
  bool warned_out_of_sources_ = false;
  bool can_tell_connection_ = false;
  bool lost_ = false;
  double since_check_ = 0.0;
};

}  // namespace

std::unique_ptr<AudioDevice> make_openal_audio_device() {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (device == nullptr) {
    log::error("audio: no OpenAL output device could be opened; the game runs silent");
    return nullptr;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (context == nullptr || alcMakeContextCurrent(context) == ALC_FALSE) {
    log::error("audio: OpenAL device opened but no context could be made (error 0x{:x}); the game runs silent",
                  alcGetError(device));
    if (context != nullptr) alcDestroyContext(context);
    alcCloseDevice(device);
    return nullptr;
  }
  return std::make_unique<OpenAlAudioDevice>(device, context);
}

}  // namespace rr
