// The typing rate: the instants of the latest keystrokes (at most 64), from
// which a words-per-minute figure is worked out. A fast burst earns the
// "N WPM!" popup: once 20 characters came at 80 words per minute or faster,
// and then at most once per 40 further characters; from 120 on a chime
// plays too. An idle gap above 1,500 ms starts over; a key held or hammered
// counts at most three times in a row.
//
// The key-press handler reports key presses and takes one back on
// Backspace; text that arrives at once (a layer's output, an expansion typed
// out) is counted as if typed, standing in for the keystrokes it replaced.
// Any thread: one lock guards the record; the popup and the chime start on
// threads of their own after it is released.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "core/clock.h"
#include "platform/macos/tap/key.h"
#include "settings/settings.h"
#include "windows/action_feedback.h"

namespace quillon::typing_feedback {

inline constexpr std::chrono::milliseconds kTypingRateIdleReset{1500};
inline constexpr size_t kTypingRateRing = 64;
inline constexpr uint64_t kWpmPopDurationMs = 1400;

// The record and its arithmetic, with the instants given by the caller.
// Each report answers the words per minute when the popup fires.
class TypingRateMeter {
 public:
  TypingRateMeter();
  std::optional<uint32_t> on_key(platform::macos::Key key, core::SteadyTime now);
  std::optional<uint32_t> word_finished(uint64_t replaced, std::string_view text, core::SteadyTime now);
  void take_back();

  const std::deque<core::SteadyTime>& ring() const { return ring_; }
  uint64_t chars() const { return chars_; }

 private:
  std::optional<uint32_t> check(core::SteadyTime now);

  std::deque<core::SteadyTime> ring_;
  std::optional<platform::macos::Key> last_key_;
  uint32_t repeat_ = 0;
  uint64_t chars_ = 0;
  uint64_t last_fire_ = 0;
};

// The process-wide meter: a key press and a Backspace's take-back (both
// skipped while synthetic input is injected); the typing stage reaches them
// through its typing parts (the call points of typing_feedback.h).
void typing_rate_key_pressed(platform::macos::Key key);
void typing_rate_key_taken_back();
// Text of 1 to 24 characters without white space, "@" or "://" counts.
void typing_rate_word_finished(uint64_t replaced, std::string_view text);

// The popup for a rate: "N WPM!", variant "ok", 1400 ms, style "pop" below
// 120 (scale 1 + (wpm - 80) x 0.01125) and "crit" from 120 (scale 1 +
// (wpm - 120) x 0.005, at most 1.3); none unless `actionPopsEnabled` and
// `actionPopsWpm` are on.
std::optional<windows::ActionFeedbackRequest> wpm_feedback_request(uint32_t wpm, const settings::Settings& s);
// Shows it (and plays the chime from 120) when the application is up.
void wpm_feedback_spawn(uint32_t wpm);

// Tests: a fresh process-wide meter.
void typing_rate_reset_for_testing();

}  // namespace quillon::typing_feedback
