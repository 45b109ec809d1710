// Clip synthesiser. Sections:
//   1. building blocks: noise, filters, envelopes, loop joining, normalising
//   2. engine bands (idle, low, high), boost, tyres
//   3. one-shots: gear click, crash thud, chime, warning beep, splash
//   4. sirens
//   5. bus and street: horn, air-brake hiss, doors, city ambience
//   6. the clip table
//
// Loops are made in two steps. Their tonal parts use frequencies with a whole number of cycles over
// the loop length (so they are periodic by construction), then `join_loop` cross-fades the extra
// tail that was synthesised past the loop end into the head. Sample N-1 of the result is followed
// in the original signal by sample N, and the result's sample 0 *is* that sample N, so the loop
// point is as smooth as any other pair of samples.
#include "platform/present/audio/clip_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

namespace rr {
namespace {

// ---- 1. building blocks --------------------------------------------------------------------

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kRate = kClipSampleRate;

int samples_for(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

// Deterministic white noise in [-1, 1] (xorshift64*), so every run makes the same clips.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  double next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const std::uint64_t bits = state_ * 0x2545F4914F6CDD1Dull;
    return static_cast<double>(bits >> 11) / static_cast<double>(1ull << 52) - 1.0;
  }
  double uniform(double lo, double hi) { return lo + (hi - lo) * (next() * 0.5 + 0.5); }

 private:
  std::uint64_t state_;
};

// Second-order filter (the usual audio cookbook forms), direct form I.
class Biquad {
 public:
  static Biquad low_pass(double cutoff_hz, double q) { return make(cutoff_hz, q, Kind::low); }
  static Biquad high_pass(double cutoff_hz, double q) { return make(cutoff_hz, q, Kind::high); }
  static Biquad band_pass(double centre_hz, double q) { return make(centre_hz, q, Kind::band); }

  double operator()(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

  // Moves the centre or cutoff while keeping the filter's memory (for sweeps).
  void retune(double hz, double q) {
    const Biquad fresh = make(hz, q, kind_);
    b0_ = fresh.b0_; b1_ = fresh.b1_; b2_ = fresh.b2_; a1_ = fresh.a1_; a2_ = fresh.a2_;
  }

 private:
  enum class Kind { low, high, band };
  static Biquad make(double hz, double q, Kind kind) {
    const double w = kTwoPi * std::clamp(hz, 10.0, kRate * 0.45) / kRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    Biquad f;
    f.kind_ = kind;
    switch (kind) {
      case Kind::low:
        f.b0_ = (1.0 - c) / 2.0; f.b1_ = 1.0 - c; f.b2_ = (1.0 - c) / 2.0;
        break;
      case Kind::high:
        f.b0_ = (1.0 + c) / 2.0; f.b1_ = -(1.0 + c); f.b2_ = (1.0 + c) / 2.0;
        break;
      case Kind::band:
        f.b0_ = alpha; f.b1_ = 0.0; f.b2_ = -alpha;
        break;
    }
    f.b0_ /= a0; f.b1_ /= a0; f.b2_ /= a0;
    f.a1_ = -2.0 * c / a0;
    f.a2_ = (1.0 - alpha) / a0;
    return f;
  }

  Kind kind_ = Kind::low;
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Attack then exponential decay: 0 at t = 0, 1 at the end of the attack, 1/e after `decay` more.
double strike(double t, double attack, double decay) {
  if (t < 0.0) return 0.0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

// Raised-cosine fade from 0 to 1 over [0, length].
double fade_in(double t, double length) {
  if (t <= 0.0) return 0.0;
  if (t >= length) return 1.0;
  return 0.5 - 0.5 * std::cos(std::numbers::pi * t / length);
}

// Turns `loop_samples + tail` samples into a seamless loop of `loop_samples`.
std::vector<double> join_loop(std::vector<double> raw, int loop_samples) {
  const int tail = static_cast<int>(raw.size()) - loop_samples;
  std::vector<double> out(raw.begin(), raw.begin() + loop_samples);
  for (int i = 0; i < tail; ++i) {
    // Equal-power weights: the noise parts are uncorrelated across the seam, the tonal parts
    // are identical there, so either weighting keeps the level; equal power keeps the noise's.
    const double x = (i + 0.5) / tail;
    const double head = std::sin(0.5 * std::numbers::pi * x);
    const double from_tail = std::cos(0.5 * std::numbers::pi * x);
    out[i] = raw[i] * head + raw[loop_samples + i] * from_tail;
  }
  return out;
}

// Removes the mean (a loop with an offset thumps when started) and scales to `peak`.
std::vector<float> finish(std::vector<double> samples, double peak, bool remove_offset) {
  if (remove_offset && !samples.empty()) {
    double mean = 0.0;
    for (double s : samples) mean += s;
    mean /= static_cast<double>(samples.size());
    for (double& s : samples) s -= mean;
  }
  double largest = 0.0;
  for (double s : samples) largest = std::max(largest, std::abs(s));
  const double gain = largest > 0.0 ? peak / largest : 0.0;
  std::vector<float> out(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) out[i] = static_cast<float>(samples[i] * gain);
  return out;
}

// One-shots: a short fade at both ends so no clip starts or stops on a step.
void soften_edges(std::vector<double>& samples, double fade_seconds) {
  const int n = static_cast<int>(samples.size());
  const int fade = std::min(samples_for(fade_seconds), n / 2);
  for (int i = 0; i < fade; ++i) {
    const double w = fade_in(static_cast<double>(i), fade);
    samples[i] *= w;
    samples[n - 1 - i] *= w;
  }
}

constexpr double kLoopTailSeconds = 0.08;

// A loop of `loop_seconds`: `sample(t)` gives the sample at t seconds, over the loop and the tail
// that `join_loop` cross-fades into its start. Each sample is asked for once, in time order, so a
// sample may step filters, noise and phases.
template <class Sample>
std::vector<double> loop_clip(double loop_seconds, Sample&& sample) {
  const int loop = samples_for(loop_seconds);
  std::vector<double> out(loop + samples_for(kLoopTailSeconds));
  for (size_t i = 0; i < out.size(); ++i) out[i] = sample(static_cast<int>(i) / kRate);
  return join_loop(std::move(out), loop);
}

// A one-shot of `seconds`, sampled as `loop_clip` does, its ends faded over `edge_seconds`.
template <class Sample>
std::vector<double> one_shot(double seconds, double edge_seconds, Sample&& sample) {
  std::vector<double> out(samples_for(seconds));
  for (size_t i = 0; i < out.size(); ++i) out[i] = sample(static_cast<int>(i) / kRate);
  soften_edges(out, edge_seconds);
  return out;
}

// ---- 2. engine bands, boost, tyres ---------------------------------------------------------

struct EngineBand {
  double firing_hz;     // combustion pulses per second; whole cycles per loop
  int harmonics;        // partials of the pulse train
  double rolloff;       // partial k has amplitude 1 / k^rolloff
  double noise_cutoff;  // low-pass of the exhaust roughness
  double noise_level;
  double loop_seconds;
  std::uint64_t seed;
  double resonance_hz;  // the exhaust's body resonance: partials near it are lifted
};

// An engine is a train of exhaust pulses: a harmonic series on the firing rate, with a half-rate
// component for uneven cylinders, plus low-passed roughness that swells with each pulse. The
// exhaust's resonance lifts the partials around it; without it the idle would be a 36 Hz hum that
// a phone's speaker cannot play at all.
std::vector<double> engine(const EngineBand& band) {
  Noise noise(band.seed);
  std::vector<double> phases(band.harmonics + 1);
  for (double& p : phases) p = noise.uniform(0.0, kTwoPi);
  std::vector<double> amplitudes(band.harmonics + 1, 0.0);
  for (int k = 1; k <= band.harmonics; ++k) {
    const double off_resonance = (k * band.firing_hz - band.resonance_hz) / (0.8 * band.resonance_hz);
    amplitudes[k] = (0.35 + std::exp(-off_resonance * off_resonance)) / std::pow(k, band.rolloff);
  }
  Biquad rough = Biquad::low_pass(band.noise_cutoff, 0.7);
  Biquad body = Biquad::low_pass(std::max(band.firing_hz * 9.0, band.resonance_hz * 2.0), 0.9);
  // Each partial is a unit phasor turned by its own step every sample (exact to ~1e-11 over a
  // loop in double precision, and much cheaper than a sine per partial per sample).
  std::vector<std::complex<double>> partial(band.harmonics + 1), step(band.harmonics + 1);
  for (int k = 1; k <= band.harmonics; ++k) {
    partial[k] = std::polar(1.0, phases[k]);
    step[k] = std::polar(1.0, kTwoPi * band.firing_hz * k / kRate);
  }
  return loop_clip(band.loop_seconds, [&](double t) {
    const double firing = kTwoPi * band.firing_hz * t;
    double tone = 0.0;
    for (int k = 1; k <= band.harmonics; ++k) {
      tone += amplitudes[k] * partial[k].imag();
      partial[k] *= step[k];
    }
    tone += 0.35 * std::sin(0.5 * firing + phases[0]);                  // uneven firing
    const double pulse = 0.5 + 0.5 * std::cos(firing);                  // swell per pulse
    const double roughness = rough(noise.next()) * (0.4 + 0.6 * pulse);
    return body(tone) + band.noise_level * 8.0 * roughness;
  });
}

// Boost: a turbo whistle with a slow waver (periodic over the loop) over a bright hiss.
std::vector<double> boost() {
  const double loop_seconds = 1.0;
  Noise noise(7);
  Biquad hiss = Biquad::band_pass(4200.0, 0.8);
  Biquad air = Biquad::high_pass(1500.0, 0.7);
  double phase = 0.0;
  return loop_clip(loop_seconds, [&](double t) {
    // 2 400 Hz mean with a ±60 Hz waver at 2 Hz: the mean gives whole cycles per loop.
    const double hz = 2400.0 + 60.0 * std::sin(kTwoPi * 2.0 * t);
    phase += kTwoPi * hz / kRate;
    const double whistle = std::sin(phase) + 0.25 * std::sin(2.0 * phase);
    return 0.35 * whistle + 1.6 * hiss(noise.next()) + 0.5 * air(noise.next());
  });
}

// Tyre screech: a narrow, wavering squeal over rubber noise.
std::vector<double> tyre_screech() {
  Noise noise(11);
  Biquad squeal = Biquad::band_pass(1900.0, 14.0);
  Biquad rubber = Biquad::band_pass(900.0, 1.2);
  double phase = 0.0;
  return loop_clip(1.0, [&](double t) {
    const double hz = 1850.0 + 90.0 * std::sin(kTwoPi * 3.0 * t);
    phase += kTwoPi * hz / kRate;
    return 0.55 * std::sin(phase) + 3.0 * squeal(noise.next()) + 0.6 * rubber(noise.next());
  });
}

// Rolling on gravel or dirt: low crunchy noise with random small grit impacts.
std::vector<double> gravel_roll() {
  Noise noise(13);
  Biquad crunch = Biquad::band_pass(450.0, 0.9);
  Biquad grit = Biquad::band_pass(2600.0, 2.0);
  double grit_env = 0.0;
  return loop_clip(1.5, [&](double) {
    if (noise.next() > 0.9985) grit_env = noise.uniform(0.4, 1.0);  // a stone hits the tyre
    grit_env *= 0.9985;
    return 1.2 * crunch(noise.next()) + 2.0 * grit_env * grit(noise.next());
  });
}

// ---- 3. one-shots --------------------------------------------------------------------------

// Gear click: a hard clack and, 35 ms later, a lower clunk as the gear engages.
std::vector<double> gear_click() {
  Noise noise(17);
  Biquad snap = Biquad::band_pass(3200.0, 1.5);
  return one_shot(0.14, 0.003, [&](double t) {
    const double clack = strike(t, 0.0005, 0.004) * (snap(noise.next()) * 3.0 +
                                                      0.8 * std::sin(kTwoPi * 1800.0 * t));
    const double t2 = t - 0.035;
    const double clunk = 0.7 * strike(t2, 0.0008, 0.012) * std::sin(kTwoPi * 700.0 * t2);
    return clack + clunk;
  });
}

// Crash thud: a heavy low body blow whose pitch sags, a burst of low noise, a metal clank and
// a short rattle of debris.
std::vector<double> crash_thud() {
  Noise noise(19);
  Biquad boom = Biquad::low_pass(280.0, 0.8);
  Biquad rattle = Biquad::band_pass(2400.0, 1.5);
  double body_phase = 0.0;
  double debris = 0.0;
  constexpr std::array<std::array<double, 3>, 3> kClank = {{
      {420.0, 0.35, 0.12}, {1130.0, 0.22, 0.08}, {1790.0, 0.15, 0.05}}};  // Hz, level, decay s
  return one_shot(0.9, 0.02, [&](double t) {
    body_phase += kTwoPi * (45.0 + 50.0 * std::exp(-t / 0.08)) / kRate;
    double sound = 1.0 * strike(t, 0.003, 0.16) * std::sin(body_phase);
    sound += 2.2 * strike(t, 0.002, 0.07) * boom(noise.next());
    for (const auto& [hz, level, decay] : kClank) {
      sound += level * strike(t, 0.001, decay) * std::sin(kTwoPi * hz * t);
    }
    if (t > 0.06 && t < 0.5 && noise.next() > 0.9992) debris = noise.uniform(0.2, 0.6);
    debris *= 0.997;
    sound += debris * rattle(noise.next());
    return sound;
  });
}

// Chime: two bell strokes a fifth apart (C6 then G6), each with bell-like inharmonic partials.
std::vector<double> chime() {
  constexpr std::array<std::array<double, 3>, 4> kPartials = {{
      {1.0, 1.0, 0.60}, {2.0, 0.45, 0.35}, {2.76, 0.28, 0.25}, {5.40, 0.12, 0.12}}};  // ratio, level, decay s
  constexpr std::array<std::array<double, 2>, 2> kStrokes = {{{1046.5, 0.0}, {1568.0, 0.18}}};  // Hz, start s
  return one_shot(1.6, 0.05, [&](double t) {
    double sound = 0.0;
    for (const auto& [hz, start] : kStrokes) {
      const double local = t - start;
      for (const auto& [ratio, level, decay] : kPartials) {
        sound += level * strike(local, 0.002, decay) * std::sin(kTwoPi * hz * ratio * local);
      }
    }
    return sound;
  });
}

// Warning beep: two short square-ish 1 kHz tones, the way a dashboard warns.
std::vector<double> warning_beep() {
  const int n = samples_for(0.55);
  constexpr double kBeepSeconds = 0.16;
  constexpr std::array<double, 2> kStarts = {0.0, 0.3};
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    double sound = 0.0;
    for (double start : kStarts) {
      const double local = t - start;
      if (local < 0.0 || local > kBeepSeconds) continue;
      const double gate = fade_in(local, 0.005) * fade_in(kBeepSeconds - local, 0.005);
      const double w = kTwoPi * 1000.0 * local;
      sound += gate * (std::sin(w) + std::sin(3 * w) / 3.0 + std::sin(5 * w) / 5.0);
    }
    out[i] = sound;
  }
  return out;
}

// Splash: a low whump as the water is hit, a broadband burst of spray that darkens as it falls
// back, and a scatter of bubbles (short rising chirps) that thins out.
std::vector<double> splash() {
  Noise noise(23);
  Biquad spray = Biquad::band_pass(2500.0, 0.6);
  Biquad whump = Biquad::low_pass(160.0, 0.9);
  struct Bubble { double start, hz, level; };
  std::vector<Bubble> bubbles;
  for (int b = 0; b < 60; ++b) {
    const double u = noise.uniform(0.0, 1.0);
    bubbles.push_back({0.03 + 0.9 * u * u, noise.uniform(500.0, 1400.0), noise.uniform(0.1, 0.35)});
  }
  return one_shot(1.3, 0.03, [&](double t) {
    spray.retune(2500.0 - 1500.0 * std::min(1.0, t / 0.8), 0.6);
    double sound = 3.0 * strike(t, 0.008, 0.22) * spray(noise.next());
    sound += 3.0 * strike(t, 0.004, 0.09) * whump(noise.next());
    for (const Bubble& bubble : bubbles) {
      const double local = t - bubble.start;
      if (local < 0.0 || local > 0.04) continue;
      // Phase of a chirp rising by 60 % over its 40 ms life.
      const double phase = kTwoPi * bubble.hz * (local + 0.6 * local * local / 0.08);
      sound += bubble.level * strike(local, 0.001, 0.012) * std::sin(phase);
    }
    return sound;
  });
}

// ---- 4. sirens -----------------------------------------------------------------------------

// A siren tone: fundamental with odd harmonics (the horn's buzz), phase-continuous in frequency.
struct SirenVoice {
  double phase = 0.0;
  double operator()(double hz) {
    phase += kTwoPi * hz / kRate;
    return std::sin(phase) + 0.3 * std::sin(3 * phase) + 0.12 * std::sin(5 * phase);
  }
};

// Wail: a slow rise and fall between 450 and 1 350 Hz over the 4 s loop.
std::vector<double> siren_wail() {
  const double loop_seconds = 4.0;
  SirenVoice voice;
  return loop_clip(loop_seconds, [&](double t) {
    return voice(900.0 - 450.0 * std::cos(kTwoPi * t / loop_seconds));
  });
}

// Yelp: the same sweep, four times a second.
std::vector<double> siren_yelp() {
  SirenVoice voice;
  return loop_clip(1.0, [&](double t) {
    return voice(950.0 - 400.0 * std::cos(kTwoPi * 4.0 * t));
  });
}

// Hi-lo: two alternating tones, 960 and 770 Hz, half a second each, with a short glide.
std::vector<double> siren_hi_lo() {
  SirenVoice voice;
  return loop_clip(1.0, [&](double time) {
    const double t = std::fmod(time, 1.0);
    const double glide = fade_in(t, 0.01) - fade_in(t - 0.5, 0.01);  // 0 → 1 at 0 s, 1 → 0 at 0.5 s
    return voice(770.0 + 190.0 * glide);
  });
}

// ---- 5. bus and street ---------------------------------------------------------------------

// Horn: a city bus's twin electric horn, two buzzing tones a major third apart (370 and 466 Hz,
// whole cycles over the half-second loop) through the horn's body, which rounds off the buzz.
std::vector<double> horn() {
  Biquad body = Biquad::low_pass(2200.0, 0.8);
  Biquad bell = Biquad::band_pass(900.0, 1.2);
  return loop_clip(0.5, [&](double t) {
    double buzz = 0.0;
    for (const double hz : {370.0, 466.0}) {
      for (int k = 1; k <= 9; ++k) buzz += std::sin(kTwoPi * hz * k * t) / k;
    }
    const double shaped = body(buzz);
    return shaped + 0.6 * bell(shaped);
  });
}

// Air brake: the sharp release of compressed air when the bus stops: a short low pop as the
// valve opens, then a bright hiss that fades as the pressure falls.
std::vector<double> air_brake() {
  Noise noise(29);
  Biquad hiss = Biquad::high_pass(2500.0, 0.7);
  Biquad sizzle = Biquad::band_pass(6000.0, 1.0);
  Biquad pop = Biquad::low_pass(300.0, 0.9);
  Biquad nozzle = Biquad::low_pass(7500.0, 0.7);  // the valve's opening: no sizzle above it
  return one_shot(1.0, 0.01, [&](double t) {
    double sound = 1.4 * strike(t, 0.012, 0.28) * nozzle(hiss(noise.next()) + 0.8 * sizzle(noise.next()));
    sound += 1.2 * strike(t, 0.002, 0.02) * pop(noise.next());
    return sound;
  });
}

// Doors: the pneumatic doors of a bus: a puff of air, the leaves rumbling along their rails and
// a rubber-edged thud as they meet.
std::vector<double> door() {
  Noise noise(31);
  Biquad puff = Biquad::band_pass(3200.0, 0.9);
  Biquad rail = Biquad::band_pass(320.0, 2.0);
  Biquad thud = Biquad::low_pass(180.0, 0.9);
  return one_shot(0.9, 0.01, [&](double t) {
    double sound = 0.9 * strike(t, 0.01, 0.12) * puff(noise.next());
    const double sliding = fade_in(t - 0.08, 0.05) * (1.0 - fade_in(t - 0.5, 0.06));
    sound += 2.5 * sliding * rail(noise.next());
    const double meet = t - 0.58;
    sound += strike(meet, 0.003, 0.06) * (0.9 * std::sin(kTwoPi * 95.0 * meet) + 1.5 * thud(noise.next()));
    return sound;
  });
}

// City ambience: the low roar of distant traffic, with slow swells as cars pass far off, and a
// faint wash of higher street noise. Swells have whole cycles over the 6 s loop.
std::vector<double> city_ambience() {
  const double loop_seconds = 6.0;
  Noise noise(37);
  Biquad roar = Biquad::low_pass(260.0, 0.7);
  Biquad rumble = Biquad::low_pass(90.0, 0.7);
  Biquad street = Biquad::band_pass(1100.0, 0.7);
  Biquad felt = Biquad::high_pass(45.0, 0.7);  // below this no speaker plays it; it only takes headroom
  return loop_clip(loop_seconds, [&](double t) {
    const double swell = 0.75 + 0.15 * std::sin(kTwoPi * t / loop_seconds) + 0.1 * std::sin(kTwoPi * 3.0 * t / loop_seconds + 1.0);
    return felt(swell * (2.0 * roar(noise.next()) + 3.0 * rumble(noise.next()))) + 0.25 * street(noise.next());
  });
}

// ---- 6. the clip table ---------------------------------------------------------------------

struct ClipRecipe {
  std::string_view name;
  bool loops;
  double peak;  // loudness: the sample peak after normalising
  std::vector<double> (*make)();
};

// A bus's six-cylinder diesel: a slow, heavy firing rate and a low exhaust resonance. The bus plays
// the low and high bands at up to about twice their pitch near a gear's top, so the high band is
// made low enough to stay a diesel's growl there rather than a whine.
std::vector<double> engine_idle() { return engine({36.0, 16, 0.9, 380.0, 0.12, 1.0, 1, 150.0}); }
std::vector<double> engine_low() { return engine({46.0, 18, 1.0, 700.0, 0.16, 1.0, 2, 200.0}); }
std::vector<double> engine_high() { return engine({58.0, 18, 1.0, 1100.0, 0.2, 1.0, 3, 260.0}); }

const std::array<ClipRecipe, 18> kRecipes = {{
    {"engine_idle", true, 0.8, engine_idle},
    {"engine_low", true, 0.8, engine_low},
    {"engine_high", true, 0.8, engine_high},
    {"boost", true, 0.7, boost},
    {"tyre_screech", true, 0.7, tyre_screech},
    {"gravel_roll", true, 0.6, gravel_roll},
    {"gear_click", false, 0.8, gear_click},
    {"crash_thud", false, 0.95, crash_thud},
    {"chime", false, 0.8, chime},
    {"warning_beep", false, 0.7, warning_beep},
    {"splash", false, 0.85, splash},
    {"siren_wail", true, 0.55, siren_wail},
    {"siren_yelp", true, 0.55, siren_yelp},
    {"siren_hi_lo", true, 0.55, siren_hi_lo},
    {"horn", true, 0.7, horn},
    {"air_brake", false, 0.7, air_brake},
    {"door", false, 0.75, door},
    {"city_ambience", true, 0.55, city_ambience},
}};

const std::array<std::string_view, kRecipes.size()> kNames = [] {
  std::array<std::string_view, kRecipes.size()> names{};
  for (std::size_t i = 0; i < kRecipes.size(); ++i) names[i] = kRecipes[i].name;
  return names;
}();

}  // namespace

std::span<const std::string_view> clip_names() { return kNames; }

AudioClip synthesise_clip(std::string_view name) {
  AudioClip clip;
  clip.name = std::string(name);
  for (const ClipRecipe& recipe : kRecipes) {
    if (recipe.name != name) continue;
    clip.loops = recipe.loops;
    clip.samples = finish(recipe.make(), recipe.peak, recipe.loops);
    break;
  }
  return clip;
}

std::vector<AudioClip> synthesise_all_clips() {
  std::vector<AudioClip> clips;
  clips.reserve(kRecipes.size());
  for (const ClipRecipe& recipe : kRecipes) clips.push_back(synthesise_clip(recipe.name));
  return clips;
}

}  // namespace rr
