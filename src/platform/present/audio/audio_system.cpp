/*
 * Turns the plain fields of sound sources into calls on an output device. The system's constructor
 * uploads the clips first, so that sources find a buffer to play; enabled sources then join a
 * list, and each render copies their changed fields to their voices. Play() does the same copy at
 * once, since a voice must exist and hold its clip before it starts. Sources and system refer to
 * each other without ownership, so disabling takes a source off the list and the system's
 * destructor makes listed sources forget their voices.
 */
#include "platform/present/audio/audio_system.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/object.h"

namespace rr {
namespace {

// Clips are synthesised once per process and shared by every engine (tests make many).
const std::vector<std::shared_ptr<const AudioClip>>& synthesised_clips() {
  // Only the samples are shared: buffer ids belong to one device, so register_clips() uploads them
  // again for each system.
  static const std::vector<std::shared_ptr<const AudioClip>> clips = [] {
    std::vector<std::shared_ptr<const AudioClip>> out;
    for (AudioClip& clip : synthesise_all_clips()) out.push_back(std::make_shared<const AudioClip>(std::move(clip)));
    return out;
  }();
  return clips;
}

}  // namespace

// ---- AudioSource -------------------------------------------------------------------------------

void AudioSource::fields(FieldVisitor& v) {
  v("clip", clip);
  v("volume", volume);
  v("pitch", pitch);
  v("loop", loop);
  v("playOnAwake", playOnAwake);
  v("mute", mute);
  v("spatialBlend", spatialBlend);
}

void AudioSource::operations(OperationTable<AudioSource>& ops) {
  ops.add("Play", &AudioSource::Play);
  ops.add("Stop", &AudioSource::Stop);
  ops.add("SetVolume", &AudioSource::SetVolume);
  ops.add("SetMute", &AudioSource::SetMute);
}

AudioSystem* AudioSource::system() const { return engine().system<AudioSystem>(); }

void AudioSource::on_create() {
  // Only noted here; on_enable() does the starting, once the source can be heard.
  if (playOnAwake) wants_play_ = true;
}

void AudioSource::on_enable() {
  if (AudioSystem* audio = system()) audio->add(*this);
  if (wants_play_) {
    // Cleared before the call, because Play() may set it again when the source does not yet count
    // as enabled.
    wants_play_ = false;
    Play();
  }
}

void AudioSource::on_disable() {
  // A source on an object that turns off falls silent, as players expect of a closed page.
  Stop();
  // The voice itself is kept for the next enable; on_destroy() is what gives it back.
  if (AudioSystem* audio = system()) audio->remove(*this);
}

void AudioSource::on_destroy() {
  if (AudioSystem* audio = system(); audio && voice_ != 0) audio->device().destroy_voice(voice_);
  voice_ = 0;
}

double AudioSource::pass_seconds() const {
  const double length = clip ? clip->seconds() : 0.0;
  // A 3 s clip at pitch 1.5 takes 2 s. A pitch of zero or less gives the plain length, which
  // avoids dividing by zero.
  return pitch > 0.0f ? length / pitch : length;
}

void AudioSource::push_to_voice(AudioSystem& audio) {
  AudioDevice& device = audio.device();
  if (voice_ == 0) {
    voice_ = device.create_voice();
    // The defaults of -1 match no real gain, pitch or flag, so a new voice is sent all of them
    // once.
    pushed_ = {};
  }
  // Setting a buffer stops the voice, so it must happen only when the clip differs; doing it every
  // frame would silence every sound.
  if (voice_clip_ != clip.get()) {
    voice_clip_ = clip.get();
    device.set_buffer(voice_, clip ? clip->buffer : 0);
  }
  const float gain = mute ? 0.0f : math::clamp01(volume);
  if (gain != pushed_.gain) device.set_gain(voice_, pushed_.gain = gain);
  const float speed = std::max(pitch, 0.0f);
  if (speed != pushed_.pitch) device.set_pitch(voice_, pushed_.pitch = speed);
  if (int(loop) != pushed_.looping) device.set_looping(voice_, (pushed_.looping = loop) != 0);
  // There is no partial blend: 0.5 is placed in the world, 0.49 is heard flat.
  const bool spatial = spatialBlend >= 0.5f;
  // A flat source reports a fixed position, so moving its object sends nothing to the device.
  const Vec3 position = spatial ? transform().position() : Vec3(0.0f);
  if (int(spatial) != pushed_.spatial || position != pushed_.position) {
    pushed_.spatial = spatial;
    pushed_.position = position;
    device.set_position(voice_, position, spatial);
  }
}

void AudioSource::Play() {
  if (!is_active_and_enabled()) {
    // Not yet enabled (a Play from another component's on_create): play once it is.
    if (!object().active_in_hierarchy()) return;
    // on_enable() picks this up. On an object that is inactive in the hierarchy the call has
    // already been dropped, so it does not sound when the object turns on later.
    wants_play_ = true;
    return;
  }
  // Kept even when a device plays the sound; isPlaying() reads these two only while there is no
  // voice.
  playing_ = clip && clip->seconds() > 0.0;
  started_at_ = engine().clock().unscaled_time();
  if (AudioSystem* audio = system()) {
    audio->add(*this);  // a source made before the audio system joins it here
    // Has to come before play(): it creates a missing voice, and a buffer change after the start
    // would stop the sound again.
    push_to_voice(*audio);
    audio->device().play(voice_);
  }
}

void AudioSource::Stop() {
  wants_play_ = false;
  playing_ = false;
  // A source without a voice has nothing to stop: the system is not looked up (vehicles stop
  // their silent sources every step).
  if (voice_ == 0) return;
  if (AudioSystem* audio = system()) audio->device().stop(voice_);
}

bool AudioSource::isPlaying() const {
  // Once there is a voice, the device's answer counts and the clock is not consulted.
  if (AudioSystem* audio = system(); audio && voice_ != 0) return audio->device().is_playing(voice_);
  if (!playing_) return false;
  if (loop) return true;
  // A 3 s clip at pitch 1.5 started at time 10 counts as playing until 12. The current pitch is
  // used, so changing it midway moves the end.
  return engine().clock().unscaled_time() - started_at_ < pass_seconds();
}

void AudioSource::set_clip(std::shared_ptr<AudioClipAsset> asset) {
  Stop();
  // The name is copied out first because the next line moves the asset away. The voice gets the
  // new buffer at its next push.
  const std::string name = asset ? asset->name : std::string();
  clip.assign(name, std::move(asset));
}

// ---- AudioSystem -------------------------------------------------------------------------------

AudioSystem::AudioSystem(Engine& engine, bool headless)
    : AudioSystem(engine, [headless]() -> std::unique_ptr<AudioDevice> {
        if (!headless) {
          if (auto device = make_openal_audio_device()) return device;
        }
        return make_null_audio_device();
      }()) {}

AudioSystem::AudioSystem(Engine& engine, std::unique_ptr<AudioDevice> device) : device_(std::move(device)) {
  log::info("audio: {}", device_->describe());
  // Needs the device already in place, since each clip is uploaded to it.
  register_clips(engine);
}

AudioSystem::~AudioSystem() {
  for (AudioSource* source : sources_) {
    // Listed sources may outlive the system, and their voice ids mean nothing without its device.
    // Forgetting the clip as well makes a later voice receive its buffer again.
    source->voice_ = 0;
    source->voice_clip_ = nullptr;
  }
}


void AudioSystem::register_clips(Engine& engine) {
  for (const auto& samples : synthesised_clips()) {
    auto asset = std::make_shared<AudioClipAsset>();
    asset->name = samples->name;
    asset->clip = samples;
    asset->buffer = device_->upload(*samples);
    engine.assets().add(asset);
    clips_.push_back(std::move(asset));
  }
}

std::shared_ptr<AudioClipAsset> AudioSystem::find_clip(std::string_view name) const {
  for (const auto& clip : clips_) {
    if (clip->name == name) return clip;
  }
  return nullptr;
}

void AudioSystem::add(AudioSource& source) {
  // Both on_enable() and Play() add the source, so a repeat must leave the list unchanged or the
  // source would be pushed twice a frame.
  if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end()) sources_.push_back(&source);
}

void AudioSystem::remove(AudioSource& source) { std::erase(sources_, &source); }

void AudioSystem::add(AudioListener& listener) {
  // A listener turned off and on again goes to the back, so another active one takes over.
  if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end()) listeners_.push_back(&listener);
}

void AudioSystem::remove(AudioListener& listener) { std::erase(listeners_, &listener); }

void AudioListener::on_enable() {
  if (AudioSystem* audio = engine().system<AudioSystem>()) audio->add(*this);
}

void AudioListener::on_disable() {
  if (AudioSystem* audio = engine().system<AudioSystem>()) audio->remove(*this);
}

// Unscaled time keeps sounds running at normal speed whatever the game's time scale is.
void AudioSystem::on_frame_begin(Engine& engine) { device_->advance(engine.clock().unscaled_delta_time()); }

void AudioSystem::on_render(Engine& engine) {
  // This also gives a voice to listed sources that have never played.
  for (AudioSource* source : sources_) source->push_to_voice(*this);

  if (!listeners_.empty()) {
    const Transform& t = listeners_.front()->transform();
    listener_ = {t.position(), t.forward(), t.up()};
  } else if (listener_provider_) {
    // When the provider has no pose to offer, the listener stays where it last was.
    if (auto pose = listener_provider_()) listener_ = *pose;
  }
  device_->set_listener(listener_);
  // Muting only zeroes the overall gain; the voices are not stopped, so they carry on from where
  // they have got to.
  listener_gain_ = output_muted_ ? 0.0f : math::clamp01(engine.clock().master_volume);
  device_->set_listener_gain(listener_gain_);
}

void register_audio_components() {
  registry().add<AudioSource>("AudioSource");
  registry().add<AudioListener>("AudioListener");
}

}  // namespace rr
