#pragma once
// Sound clips made by our own code at start-up: no sound files ship with the game.
//
// Every clip is mono, 44 100 samples per second, floats in [-1, 1]. Looping clips (the engine
// bands, the boost hiss, the sirens, the horn, the city ambience) are built so that their last sample runs into their first
// without a step: tonal parts use whole numbers of cycles over the loop, and the clip's tail is
// cross-faded into its head, so noise joins smoothly as well. One-shots start and end at silence.
//
// Clip names are the names scene files use ("engine_idle", "chime", ...); `clip_names()` lists them.
// The synthesis is deterministic: the same build makes the same samples every run.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rr {

inline constexpr int kClipSampleRate = 44100;

struct AudioClip {
  std::string name;
  int sample_rate = kClipSampleRate;
  bool loops = false;          // meant to play on a looping source
  std::vector<float> samples;  // mono, [-1, 1]

  double seconds() const { return static_cast<double>(samples.size()) / sample_rate; }
};

// Names of every clip the synthesiser makes, in a fixed order.
std::span<const std::string_view> clip_names();

// Makes one clip by name; an unknown name gives an empty clip (no samples) with that name.
AudioClip synthesise_clip(std::string_view name);

// Makes every clip of `clip_names()`, in that order.
std::vector<AudioClip> synthesise_all_clips();

}  // namespace rr
