#include "core/utf8.h"
#include "typing_feedback/typing_rate.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "typing_feedback/musical_notes.h"
#include "keyboard/text_classes.h"
#include "settings/store/settings_store.h"
#include "shell/app_handle.h"

namespace quillon::typing_feedback {

namespace {

constexpr uint32_t kRepeatLimit = 3;
constexpr size_t kRateWindow = 20;       // keystrokes the rate is taken over
constexpr uint64_t kFirstPopChars = 20;
constexpr uint64_t kNextPopChars = 40;
constexpr double kMinWpm = 80;
constexpr uint32_t kCritWpm = 120;
constexpr size_t kMaxWordChars = 24;

struct Shared {
  std::mutex mu;
  TypingRateMeter meter;
};

Shared& shared() {
  static auto* s = new Shared();
  return *s;
}

void trim_ring(std::deque<core::SteadyTime>& ring) {
  while (ring.size() > kTypingRateRing) ring.pop_front();
}

bool counts_as_word(std::u32string_view text) {
  if (text.empty() || text.size() > kMaxWordChars) return false;
  for (char32_t c : text)
    if (keyboard::is_unicode_white(c) || c == U'@') return false;
  return text.find(U"://") == std::u32string_view::npos;
}

std::u32string trim_white(std::u32string s) {
  size_t b = 0, e = s.size();
  while (b < e && keyboard::is_unicode_white(s[b])) ++b;
  while (e > b && keyboard::is_unicode_white(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

TypingRateMeter::TypingRateMeter() {}

std::optional<uint32_t> TypingRateMeter::check(core::SteadyTime now) {
  bool due = last_fire_ == 0 ? chars_ >= kFirstPopChars : chars_ >= last_fire_ + kNextPopChars;
  if (!due || ring_.size() < kRateWindow) return std::nullopt;
  double x = std::chrono::duration<double>(now - ring_[ring_.size() - kRateWindow]).count();
  if (x <= 0) return std::nullopt;
  // 19 intervals of five-character words a minute: 19 / 5 x 60.
  double wpm = 228.0 / x;
  if (wpm < kMinWpm) return std::nullopt;
  last_fire_ = chars_;
  double r = std::round(wpm);
  if (r >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(r);
}

std::optional<uint32_t> TypingRateMeter::on_key(platform::macos::Key key, core::SteadyTime now) {
  if (!ring_.empty() && now - ring_.back() > kTypingRateIdleReset) {
    ring_.clear();
    chars_ = 0;
    last_fire_ = 0;
    last_key_ = key;
    repeat_ = 1;
  } else if (last_key_ && *last_key_ == key) {
    if (++repeat_ > kRepeatLimit) return std::nullopt;
  } else {
    last_key_ = key;
    repeat_ = 1;
  }
  ring_.push_back(now);
  trim_ring(ring_);
  ++chars_;
  return check(now);
}

std::optional<uint32_t> TypingRateMeter::word_finished(uint64_t replaced, std::string_view text,
                                                       core::SteadyTime now) {
  std::u32string chars = trim_white(core::utf8_to_u32(text));
  if (!counts_as_word(chars)) return std::nullopt;
  if (ring_.empty() || now - ring_.back() > kTypingRateIdleReset) return std::nullopt;
  size_t k = static_cast<size_t>(std::min<uint64_t>(replaced, ring_.size()));
  core::SteadyTime start = ring_.back();
  for (size_t i = 0; i < k; ++i) {
    start = ring_.back();
    ring_.pop_back();
  }
  chars_ = chars_ >= k ? chars_ - k : 0;
  // The text's characters are spread evenly, the last one at now.
  auto span = now - start;
  const size_t c = chars.size();
  for (size_t j = 1; j <= c; ++j) ring_.push_back(start + span * static_cast<int64_t>(j) / static_cast<int64_t>(c));
  trim_ring(ring_);
  chars_ += c;
  last_key_.reset();
  repeat_ = 0;
  return check(now);
}

void TypingRateMeter::take_back() {
  if (!ring_.empty()) {
    ring_.pop_back();
    if (chars_ > 0) --chars_;
  }
  last_key_.reset();
  repeat_ = 0;
}

void typing_rate_key_pressed(platform::macos::Key key) {
  auto now = core::clock().now();
  std::optional<uint32_t> wpm;
  {
    auto& s = shared();
    std::lock_guard lk(s.mu);
    wpm = s.meter.on_key(key, now);
  }
  if (wpm) wpm_feedback_spawn(*wpm);
}

void typing_rate_word_finished(uint64_t replaced, std::string_view text) {
  auto now = core::clock().now();
  std::optional<uint32_t> wpm;
  {
    auto& s = shared();
    std::lock_guard lk(s.mu);
    wpm = s.meter.word_finished(replaced, text, now);
  }
  if (wpm) wpm_feedback_spawn(*wpm);
}

void typing_rate_key_taken_back() {
  auto& s = shared();
  std::lock_guard lk(s.mu);
  s.meter.take_back();
}

std::optional<windows::ActionFeedbackRequest> wpm_feedback_request(uint32_t wpm, const settings::Settings& s) {
  if (!s.actionPopsEnabled || !s.actionPopsWpm) return std::nullopt;
  windows::ActionFeedbackRequest r;
  r.label = std::to_string(wpm) + " WPM!";
  r.variant = "ok";
  r.duration_ms = kWpmPopDurationMs;
  if (wpm < kCritWpm) {
    r.style = "pop";
    r.scale = 1.0 + std::max(static_cast<double>(wpm) - kMinWpm, 0.0) * 0.01125;
  } else {
    r.style = "crit";
    r.scale = std::min(1.0 + (wpm - kCritWpm) * 0.005, 1.3);
  }
  return r;
}

void wpm_feedback_spawn(uint32_t wpm) {
  shell::App* const* app = shell::global_app_handle().get();
  if (!app || !*app) return;
  auto snap = settings::settings_snapshot();
  if (!snap) return;
  auto request = wpm_feedback_request(wpm, **snap);
  if (!request) return;
  if (wpm >= kCritWpm) feedback_thread_start("wpm chime", wpm_chime_play);
  shell::App* a = *app;
  feedback_thread_start("wpm popup", [a, r = std::move(*request)] { windows::action_feedback_present(*a, r); });
}

void typing_rate_reset_for_testing() {
  auto& s = shared();
  std::lock_guard lk(s.mu);
  s.meter = TypingRateMeter();
}

}  // namespace quillon::typing_feedback
