#include "typing_feedback/sound_recipes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quillon::typing_feedback {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDt = 1.0 / kSampleRate;

constexpr std::u32string_view kPunctuation = U".,;:!?-_()/@";

double midi_frequency(int m) {
  double f = 440.0 * std::pow(2.0, (m - 69) / 12.0);
  return std::round(f * 100.0) / 100.0;
}

// The effects' noise: a 32-bit xorshift, one value in [-1, 1) per sample.
class Noise {
 public:
  explicit Noise(uint32_t seed) : x_(seed) {}
  double next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return static_cast<double>(x_) * (1.0 / 4294967296.0) * 2.0 - 1.0;
  }

 private:
  uint32_t x_;
};

// y += (x - y) * alpha.
class LowPass {
 public:
  double step(double x, double alpha) {
    y_ += (x - y_) * alpha;
    return y_;
  }

 private:
  double y_ = 0;
};

double alpha_for_rc(double rc) { return kDt / (rc + kDt); }

// Noise band-passed at omega (radians per second): the low pass at
// RC = 1 / (1.4 omega) minus the low pass at RC = 1.4 / omega.
class BandPass {
 public:
  double step(double x, double omega) {
    return high_.step(x, alpha_for_rc(1.0 / (1.4 * omega))) - low_.step(x, alpha_for_rc(1.4 / omega));
  }

 private:
  LowPass high_, low_;
};

// A sine whose frequency may change from sample to sample.
class Oscillator {
 public:
  double step(double freq) {
    phase_ += kTwoPi * freq / kSampleRate;
    return std::sin(phase_);
  }

 private:
  double phase_ = 0;
};

// Two damped delay lines of 1,687 and 2,311 samples, fed the same dry signal.
class Echo {
 public:
  Echo() : a_(1687, 0.0), b_(2311, 0.0) {}
  // The two lines' outputs for this sample (r1 + r2).
  double step(double dry) { return line(a_, pa_, da_, dry) + line(b_, pb_, db_, dry); }

 private:
  static double line(std::vector<double>& buf, size_t& pos, double& d, double dry) {
    double r = buf[pos];
    d = d * 0.38 + r * 0.62;
    buf[pos] = d * 0.72 + dry;
    pos = (pos + 1) % buf.size();
    return r;
  }
  std::vector<double> a_, b_;
  size_t pa_ = 0, pb_ = 0;
  double da_ = 0, db_ = 0;
};

double seconds(size_t i) { return static_cast<double>(i) / kSampleRate; }

}  // namespace

std::optional<double> note_frequency(char32_t c) {
  if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  if (c >= U'0' && c <= U'9') return midi_frequency(48 + static_cast<int>(c - U'0'));
  if (c >= U'A' && c <= U'Z') return midi_frequency(60 + static_cast<int>(c - U'A'));
  if (auto p = kPunctuation.find(c); p != std::u32string_view::npos) return midi_frequency(86 + static_cast<int>(p));
  return std::nullopt;
}

std::vector<double> note_frequencies(std::u32string_view notes) {
  std::vector<double> out;
  for (char32_t c : notes)
    if (auto f = note_frequency(c)) out.push_back(*f);
  return out;
}

std::vector<float> render_chord_cue(const std::vector<double>& freqs, float level) {
  if (freqs.empty()) return {};
  const double a = std::min(level, kChordCueCap) / std::sqrt(static_cast<double>(freqs.size()));
  std::vector<float> out(kChordCueSamples);
  for (size_t i = 0; i < kChordCueSamples; ++i) {
    double env = i < 771 ? i / 771.75 : i <= 3704 ? 1.0 : (kChordCueSamples - i) / 2469.6;
    double sum = 0;
    for (double f : freqs) sum += std::sin(kTwoPi * f * static_cast<double>(i) / kSampleRate);
    out[i] = static_cast<float>(env * a * sum);
  }
  return out;
}

std::vector<float> render_key_note(double freq, float gain) {
  std::vector<float> out(kKeyNoteSamples);
  for (size_t i = 0; i < kKeyNoteSamples; ++i) {
    double env = i < 176 ? i / 176.4 : i <= 1411 ? 1.0 : (kKeyNoteSamples - i) / 352.8;
    out[i] = static_cast<float>(std::sin(kTwoPi * freq * static_cast<double>(i) / kSampleRate) * gain * env);
  }
  return out;
}

size_t pluck_string_length(double freq) {
  double n = std::round(kSampleRate / freq);
  return n < 2 ? 2 : static_cast<size_t>(n);
}

std::vector<float> render_pluck(double freq, float g) {
  const size_t n = pluck_string_length(freq);
  Noise noise(2654435769u);
  std::vector<double> buf(n);
  for (auto& v : buf) v = noise.next();
  std::vector<float> out(kPluckSamples);
  size_t k = 0;
  for (size_t i = 0; i < kPluckSamples; ++i) {
    double fade = i <= 5997 ? 1.0 : (kPluckSamples - i) / 1058.4;
    out[i] = static_cast<float>(buf[k] * g * fade);
    buf[k] = (buf[k] + buf[(k + 1) % n]) * 0.5 * 0.996;
    k = (k + 1) % n;
  }
  return out;
}

double exp_envelope(double t, double attack, double end, double peak) {
  if (t < 0 || t >= end) return 0;
  if (t < attack) return 0.0001 * std::pow(peak / 0.0001, t / attack);
  return peak * std::pow(0.0001 / peak, (t - attack) / (end - attack));
}

std::vector<float> render_tab_cycle() {
  Noise noise(795749149u);
  Oscillator tone1, tone2, thump;
  BandPass swish;
  Echo echo;
  std::vector<float> out(kTabCycleSamples);
  for (size_t i = 0; i < kTabCycleSamples; ++i) {
    double t = seconds(i);
    double n = noise.next();
    double a = tone1.step(196.0) * exp_envelope(t, 0.03, 0.55, 0.11);
    double b = tone2.step(233.08) * exp_envelope(t - 0.05, 0.012, 0.5, 0.08);
    double omega = t < 0.4 ? kTwoPi * 3000.0 * std::pow(2.0, t / 0.4) : kTwoPi * 6000.0;
    double c = swish.step(n, omega) * exp_envelope(t, 0.15, 0.55, 0.022);
    double f = t < 0.3 ? 98.0 * std::pow(5.0 / 7.0, t / 0.3) : 70.0;
    double d = thump.step(f) * exp_envelope(t, 0.008, 0.3, 0.12);
    double dry = a + b + c + d;
    double wet = echo.step(dry);
    double fade = i < 46658 ? 1.0 : (kTabCycleSamples - i) / 4057.2;
    out[i] = static_cast<float>(std::tanh((dry + wet * 0.5 * 0.42) * 0.85 * fade));
  }
  return out;
}

std::vector<float> render_power_user() {
  static constexpr std::array<std::pair<double, double>, 5> kClicks = {
      {{0.165, 1.0}, {0.19, 0.7}, {0.205, 1.1}, {0.225, 0.6}, {0.24, 0.9}}};
  Noise noise(1369668765u);
  BandPass whoosh_filter;
  LowPass click_hi, click_lo;
  Oscillator thump_osc;
  Echo echo;
  std::vector<float> out(kPowerUserSamples);
  for (size_t i = 0; i < kPowerUserSamples; ++i) {
    double t = seconds(i);
    double n = noise.next();
    double omega = t < 0.3 ? kTwoPi * 350.0 * std::pow(4.285714, t / 0.3) : kTwoPi * 1500.0;
    double whoosh = whoosh_filter.step(n, omega) * exp_envelope(t, 0.12, 0.3, 0.11);
    double gate = 0;
    for (auto [at, weight] : kClicks)
      if (std::fabs(t - at) < 0.012) gate += (1.0 - std::fabs(t - at) / 0.012) * weight;
    double clicks = (click_hi.step(n, 0.17608254) - click_lo.step(n, 0.08674457)) * gate * 0.05;
    double t2 = t - 0.2;
    double f = t2 < 0 ? 120.0 : t2 < 0.22 ? 120.0 * std::pow(0.56666666, t2 / 0.22) : 68.0;
    double thump = thump_osc.step(f) * exp_envelope(t2, 0.006, 0.22, 0.12);
    double wet = echo.step(clicks * 0.12 + thump * 0.3 + whoosh * 0.45);
    double fade = i < 36515 ? 1.0 : (kPowerUserSamples - i) / 3175.2;
    out[i] = static_cast<float>(std::tanh((wet * 0.5 * 0.85 + clicks + whoosh + thump) * 0.85 * fade));
  }
  return out;
}

std::vector<float> render_halfqwerty_arm() {
  Noise noise(2654435769u);
  LowPass first, second;
  Oscillator body_osc, tick1_osc, tick2_osc;
  std::vector<float> out(kHalfQwertyArmSamples);
  for (size_t i = 0; i < kHalfQwertyArmSamples; ++i) {
    double t = seconds(i);
    double filtered = second.step(first.step(noise.next(), 0.048788864), 0.048788864);
    double burst = t < 0.08 ? filtered * 0.28 * std::pow(0.00035714285, t / 0.08) : 0.0;
    double f = t < 0.16 ? 96.0 * std::pow(0.625, t / 0.16) : 60.0;
    double body = body_osc.step(f) * exp_envelope(t, 0.006, 0.16, 0.22);
    double tick1 = tick1_osc.step(250.0) * exp_envelope(t - 0.01, 0.003, 0.16, 0.1);
    double tick2 = tick2_osc.step(690.0) * exp_envelope(t - 0.01, 0.003, 0.16, 0.05);
    out[i] = static_cast<float>(std::tanh((burst + body + tick1 + tick2) * 0.55));
  }
  return out;
}

}  // namespace quillon::typing_feedback
