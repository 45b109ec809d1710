// The synthesised clips: their lengths and loudness, seamless loops, silent ends of one-shots,
// and a rough check that each has the spectrum of what it is meant to be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/present/audio/clip_synth.h"
#include "platform/present/audio/wav_file.h"

namespace rr {
namespace {

// Synthesises clips by name and measures the samples, so a changed recipe shows up as a number out
// of range. Levels go through rms, which needs a non-empty range inside the samples, and then db;
// spectra go through power_spectrum, which analyse reduces to a centroid, a peak and a share of
// low sound. One table gives the expected names, lengths and looping, and the later tests apply
// different rules to loops and one-shots. The last tests write the clips to disk as WAV files and
// read them back.
double rms(const std::vector<float>& s, std::size_t from, std::size_t count) {
  double sum = 0.0;
  for (std::size_t i = from; i < from + count; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(count));
}
// Converts an amplitude ratio: 0.5 is about -6 dB. The floor of 1e-12 turns silence into -240 dB,
// where a logarithm of 0 would give minus infinity.
double db(double linear) { return 20.0 * std::log10(std::max(linear, 1e-12)); }

// Averaged power spectrum (frames of 4096 samples, Hann window), bin width rate / 4096.
std::vector<double> power_spectrum(const std::vector<float>& s) {
  // Must be a power of two: the bit reversal and the doubling passes below depend on it.
  constexpr std::size_t kN = 4096;
  std::vector<double> power(kN / 2, 0.0);
  // Frames overlap by half. A tail shorter than a frame is left out, and a clip of fewer than 4096
  // samples gives all zeros. The frames are summed without dividing by their number, which cancels
  // out in the shares and peaks the callers use.
  for (std::size_t start = 0; start + kN <= s.size(); start += kN / 2) {
    std::vector<std::complex<double>> a(kN);
    for (std::size_t i = 0; i < kN; ++i) {
      // The window is 0 at the start of the frame and 1 at its middle, i = 2048, so cutting the
      // sound into frames does not smear strong tones over distant bins.
      const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / kN);
      a[i] = s[start + i] * hann;
    }
    // Here j counts in step with i but with its bits mirrored, carrying from the top bit down: i =
    // 1, 2, 3 gives j = 2048, 1024, 3072. Swapping only when i < j moves each pair once; without
    // that test a second swap would undo the first.
    for (std::size_t i = 1, j = 0; i < kN; ++i) {  // bit reversal
      std::size_t bit = kN >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(a[i], a[j]);
    }
    // Each pass joins neighbouring transforms of len / 2 into transforms of len, so 12 passes
    // reach 4096.
    for (std::size_t len = 2; len <= kN; len <<= 1) {
      const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / double(len));
      for (std::size_t i = 0; i < kN; i += len) {
        std::complex<double> wk = 1.0;
        for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
          // Both values are taken before either slot is overwritten, as each result needs both.
          const auto u = a[i + k], v = a[i + k + len / 2] * wk;
          a[i + k] = u + v;
          a[i + k + len / 2] = u - v;
        }
      }
    }
    // For real samples the upper half of the transform mirrors the lower, so half the bins are
    // enough.
    for (std::size_t k = 0; k < kN / 2; ++k) power[k] += std::norm(a[k]);
  }
  return power;
}
double bin_hz(std::size_t bin) { return double(bin) * kClipSampleRate / 4096.0; }

// The centroid is the mean frequency weighted by power, and below_300 is a share from 0 to 1.
// Power 3 at 100 Hz and 1 at 500 Hz give a centroid of 200 Hz and a share of 0.75.
struct Spectrum {
  double centroid_hz = 0, peak_hz = 0, below_300 = 0;
};
// Needs at least one full frame of sound that is not silent; otherwise the total is 0 and the
// divisions have no meaningful result.
Spectrum analyse(const std::vector<float>& s) {
  const auto power = power_spectrum(s);
  Spectrum out;
  double total = 0, weighted = 0, low = 0, best = 0;
  // Bin 0 is left out because it holds the constant offset, which is not heard as a tone.
  for (std::size_t k = 1; k < power.size(); ++k) {
    total += power[k];
    weighted += power[k] * bin_hz(k);
    if (bin_hz(k) < 300) low += power[k];
    if (power[k] > best) { best = power[k]; out.peak_hz = bin_hz(k); }
  }
  out.centroid_hz = weighted / total;
  out.below_300 = low / total;
  return out;
}

struct ClipCase {
  const char* name;
  bool loops;
  double min_seconds, max_seconds;
};
const ClipCase kClips[] = {
    {"engine_idle", true, 0.5, 4.0},   {"engine_low", true, 0.5, 4.0},   {"engine_high", true, 0.5, 4.0},
    {"boost", true, 0.5, 4.0},         {"tyre_screech", true, 0.5, 4.0}, {"gravel_roll", true, 0.5, 4.0},
    {"gear_click", false, 0.03, 0.3},  {"crash_thud", false, 0.3, 2.0},  {"chime", false, 0.4, 3.0},
    {"warning_beep", false, 0.1, 1.0}, {"splash", false, 0.5, 2.5},      {"siren_wail", true, 1.0, 8.0},
    {"siren_yelp", true, 0.2, 4.0},    {"siren_hi_lo", true, 0.5, 4.0},
    {"horn", true, 0.2, 2.0},          {"air_brake", false, 0.4, 1.5},   {"door", false, 0.5, 1.5},
    {"city_ambience", true, 2.0, 10.0},
};

TEST(ClipSynth, EveryNamedClipIsMadeAndListed) {
  std::vector<std::string> listed(clip_names().begin(), clip_names().end());
  // The equal count together with the search below catches a clip on one side only, so a new clip
  // also needs a row in kClips.
  EXPECT_EQ(listed.size(), std::size(kClips));
  for (const ClipCase& c : kClips) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(std::find(listed.begin(), listed.end(), c.name), listed.end());
    const AudioClip clip = synthesise_clip(c.name);
    EXPECT_EQ(clip.loops, c.loops);
    EXPECT_GE(clip.seconds(), c.min_seconds);
    EXPECT_LE(clip.seconds(), c.max_seconds);
  }
  // An unknown name yields a clip without samples, not an exception.
  EXPECT_TRUE(synthesise_clip("no_such_clip").samples.empty());
}

TEST(ClipSynth, ClipsAreAudibleWithoutClipping) {
  for (const AudioClip& clip : synthesise_all_clips()) {
    SCOPED_TRACE(clip.name);
    float peak = 0;
    for (float s : clip.samples) peak = std::max(peak, std::abs(s));
    EXPECT_LE(peak, 1.0f);
    EXPECT_GE(db(peak), -6.0) << "peak normalised near full scale";
    // As amplitudes, the bounds below are about 0.08 for loops, 0.02 for one-shots and 0.71 at the
    // top.
    const double level = db(rms(clip.samples, 0, clip.samples.size()));
    // A loop is steady, a one-shot mostly decay; both must be clearly audible and not a wall.
    EXPECT_GE(level, clip.loops ? -22.0 : -34.0);
    EXPECT_LE(level, -3.0);
  }
}

// A loop clicks when its last sample does not run into its first like any other neighbours do,
// or when its level jumps at the loop point.
TEST(ClipSynth, LoopsJoinWithoutAClick) {
  for (const AudioClip& clip : synthesise_all_clips()) {
    if (!clip.loops) continue;
    SCOPED_TRACE(clip.name);
    const auto& s = clip.samples;
    std::vector<double> steps;
    for (std::size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(double(s[i]) - s[i - 1]));
    std::sort(steps.begin(), steps.end());
    // With 1000 steps this is index 990, so only about the largest hundredth lie above it.
    // Measuring against the clip's own steps lets a noisy loop have a larger seam than a smooth
    // one.
    const double typical_large_step = steps[steps.size() * 99 / 100];
    const double seam = std::abs(double(s.front()) - s.back());
    EXPECT_LE(seam, typical_large_step) << "seam step " << seam;
    // The slope carries on too: the step into the loop is like the steps either side of it.
    const double slope_before = double(s[s.size() - 1]) - s[s.size() - 2];
    const double slope_across = double(s[0]) - s[s.size() - 1];
    const double slope_after = double(s[1]) - s[0];
    // Catches a kink that the seam's size alone would pass. Steps of 0.03, -0.03 and 0.03 have an
    // ordinary size, but the middle one is 0.06 away from the mean of its neighbours.
    EXPECT_LE(std::abs(slope_across - 0.5 * (slope_before + slope_after)), typical_large_step);
    // A twentieth of a second at each end; a 3 dB difference is a factor of about 1.4 in level.
    const std::size_t window = kClipSampleRate / 20;
    EXPECT_NEAR(db(rms(s, 0, window)), db(rms(s, s.size() - window, window)), 3.0)
        << "level jumps at the loop point";
  }
}

TEST(ClipSynth, OneShotsStartAndEndInSilence) {
  for (const AudioClip& clip : synthesise_all_clips()) {
    if (clip.loops) continue;
    SCOPED_TRACE(clip.name);
    EXPECT_LT(std::abs(clip.samples.front()), 0.01f);
    EXPECT_LT(std::abs(clip.samples.back()), 0.01f);
    const std::size_t tail = kClipSampleRate / 200;  // last 5 ms
    // -40 dB is an amplitude of 0.01, the same limit as for the single end samples above.
    EXPECT_LT(db(rms(clip.samples, clip.samples.size() - tail, tail)), -40.0);
  }
}

// Rough spectral character, so that a recipe cannot quietly turn into something else.
TEST(ClipSynth, ClipsHaveTheSpectrumOfWhatTheyAre) {
  const Spectrum idle = analyse(synthesise_clip("engine_idle").samples);
  const Spectrum low = analyse(synthesise_clip("engine_low").samples);
  const Spectrum high = analyse(synthesise_clip("engine_high").samples);
  EXPECT_LT(idle.centroid_hz, low.centroid_hz) << "the engine bands rise in pitch";
  EXPECT_LT(low.centroid_hz, high.centroid_hz);
  EXPECT_LT(idle.peak_hz, 200.0) << "an idling engine is a low rumble";

  struct Character {
    const char* name;
    double peak_lo, peak_hi;  // where the strongest component lies, Hz
    const char* why;
  };
  const Character kCharacters[] = {
      {"warning_beep", 950, 1050, "a 1 kHz beep"},
      {"chime", 1000, 1620, "bell strokes on C6 and G6"},
      {"siren_wail", 400, 1400, "the wail sweeps 450 to 1 350 Hz"},
      {"siren_yelp", 500, 1400, "the yelp sweeps 550 to 1 350 Hz"},
      {"siren_hi_lo", 740, 1000, "two tones, 770 and 960 Hz"},
      {"boost", 1500, 6000, "a whistle and hiss"},
      {"tyre_screech", 1700, 2100, "a squeal near 1.9 kHz"},
      {"horn", 340, 960, "two horn tones near 370 and 466 Hz and their buzz"},
  };
  for (const Character& c : kCharacters) {
    SCOPED_TRACE(c.why);
    // Only the strongest bin is tested, so for a sweep it may fall anywhere in the range.
    const Spectrum s = analyse(synthesise_clip(c.name).samples);
    EXPECT_GE(s.peak_hz, c.peak_lo);
    EXPECT_LE(s.peak_hz, c.peak_hi);
  }
  // These sounds have no single tone to look for, so they are judged by their share of low sound
  // or their centroid.
  EXPECT_GT(analyse(synthesise_clip("crash_thud").samples).below_300, 0.5) << "a thud is mostly low";
  EXPECT_GT(analyse(synthesise_clip("splash").samples).centroid_hz, 800.0) << "spray is broadband";
  EXPECT_GT(analyse(synthesise_clip("air_brake").samples).centroid_hz, 2500.0) << "released air hisses";
  EXPECT_GT(analyse(synthesise_clip("door").samples).below_300, 0.2) << "doors rumble and thud, not only hiss";
  const Spectrum city = analyse(synthesise_clip("city_ambience").samples);
  EXPECT_GT(city.below_300, 0.6) << "distant traffic is a low roar";
  EXPECT_LT(city.centroid_hz, 600.0);
}

// The bus plays its low and high engine bands faster as the engine revs: at the top of a gear the
// pitch is about 2.2 (Pitch = (rpm - idle) / (shift-up - idle) + 1.2). There a diesel bus still
// growls: a six-cylinder diesel tops out near 2 500 rpm, a firing rate of about 125 Hz, and its
// sound is mostly low, not the whine of a car engine revving to 5 000 rpm.
TEST(ClipSynth, EngineBandsSoundLikeADieselAtTheTopOfAGear) {
  // Playing a clip faster multiplies all its frequencies by the pitch, so the measured values are
  // scaled by this factor instead of resampling the clip.
  constexpr double kTopPitch = 2.2;
  for (const char* name : {"engine_low", "engine_high"}) {
    SCOPED_TRACE(name);
    const auto samples = synthesise_clip(name).samples;
    const Spectrum s = analyse(samples);
    // In the clip itself the peak must therefore lie below about 68 Hz.
    EXPECT_LT(s.peak_hz * kTopPitch, 150.0) << "the firing rate as heard";
    const auto power = power_spectrum(samples);
    double total = 0, bright = 0;
    for (std::size_t k = 1; k < power.size(); ++k) {
      total += power[k];
      // Counts bins above about 455 Hz in the clip, which are heard above 1 kHz at this pitch.
      if (bin_hz(k) * kTopPitch > 1000.0) bright += power[k];
    }
    EXPECT_LT(bright / total, 0.05) << "share of the sound above 1 kHz, as heard";
  }
}

TEST(ClipSynth, SynthesisIsDeterministic) {
  for (std::string_view name : clip_names()) {
    SCOPED_TRACE(std::string(name));
    // Samples are compared exactly, so any noise in a recipe must come out the same on each call
    // and not carry state over from the one before.
    EXPECT_EQ(synthesise_clip(name).samples, synthesise_clip(name).samples);
  }
}

TEST(SoundExport, WritesEveryClipAsAWavFileThatReadsBack) {
  // Neither folder exists after the removal below, so the export has to create the parent as well.
  const auto folder = std::filesystem::path(testing::TempDir()) / "ringroad_sound_export" / "nested";
  std::filesystem::remove_all(folder.parent_path());
  const SoundExport result = export_sounds(folder);
  EXPECT_TRUE(result.errors.empty());
  ASSERT_EQ(result.written.size(), clip_names().size());
  for (std::string_view name : clip_names()) {
    SCOPED_TRACE(std::string(name));
    const AudioClip original = synthesise_clip(name);
    const AudioClip back = read_wav(folder / (std::string(name) + ".wav"));
    EXPECT_EQ(back.sample_rate, kClipSampleRate);
    // Must hold before the loop, which uses one index for both clips.
    ASSERT_EQ(back.samples.size(), original.samples.size());
    // Checks a sparse selection of samples to keep the test short. The tolerance is one step of a
    // 16-bit sample, the rounding that storing them may cost.
    for (std::size_t i = 0; i < back.samples.size(); i += 997) {
      EXPECT_NEAR(back.samples[i], original.samples[i], 1.0 / 32767.0);
    }
  }
  std::filesystem::remove_all(folder.parent_path());
}

TEST(SoundExport, AFolderThatCannotBeMadeIsReportedNotThrown) {
  // A plain file takes the place of the parent folder, so creating a folder beneath it must fail.
  const auto blocker = std::filesystem::path(testing::TempDir()) / "ringroad_sound_blocker";
  std::filesystem::remove_all(blocker);
  { std::ofstream(blocker) << "a file where the folder should go"; }
  LogMute quiet;
  const SoundExport result = export_sounds(blocker / "sounds");
  EXPECT_TRUE(result.written.empty());
  // One error for the folder is expected, not one for each clip, and the check guards the access
  // to errors[0].
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_NE(result.errors[0].find("ringroad_sound_blocker"), std::string::npos);
  std::filesystem::remove_all(blocker);
}

}  // namespace
}  // namespace rr
