#include "madness/key_batches.h"

#include <algorithm>
#include <chrono>

#include "app/logger.h"
#include "core/clock.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/inject/vk_sequence.h"

namespace quillon::madness {

namespace mac = platform::macos;
using namespace std::chrono_literals;

namespace {

constexpr auto kBatchSettle = 10ms;
constexpr auto kChordHold = 25ms;
constexpr auto kChordHoldMax = 90ms;
constexpr auto kOpenAboveGap = 16ms;
constexpr auto kReverseTabShiftLead = 15ms;

void error_line(const std::string& text) { app::session_log_line(app::LogLevel::Error, "madness", text); }

// One batch with the synthetic-input state raised, without a settle.
core::Status send_now(const std::vector<mac::VkStep>& steps) {
  mac::SyntheticInputScope raised;
  return mac::send_vk_sequence(steps);
}

core::Status send(const std::vector<mac::VkStep>& steps) {
  mac::SyntheticInputScope raised;
  auto r = mac::send_vk_sequence(steps);
  core::clock().sleep_for(kBatchSettle);
  return r;
}

std::chrono::milliseconds chord_hold(uint32_t presses) {
  if (presses < 9) return kChordHold;
  return std::min<std::chrono::milliseconds>(kChordHoldMax, std::chrono::milliseconds(3 * presses));
}

}  // namespace

std::optional<MotionKeys> madness_motion_keys(const MadnessMotion& m) {
  using K = MadnessMotion::Kind;
  switch (m.kind) {
    case K::Left: return MotionKeys{{}, kVkLeft};
    case K::Down: return MotionKeys{{}, kVkDown};
    case K::Up: return MotionKeys{{}, kVkUp};
    case K::Right: return MotionKeys{{}, kVkRight};
    case K::WordForward: return MotionKeys{{kVkControlLeft}, kVkRight};
    case K::WordBackward: return MotionKeys{{kVkControlLeft}, kVkLeft};
    case K::LineStart: return MotionKeys{{}, kVkHome};
    case K::LineEnd: return MotionKeys{{}, kVkEnd};
    case K::DocStart: return MotionKeys{{kVkControlLeft}, kVkHome};
    case K::DocEnd: return MotionKeys{{kVkControlLeft}, kVkEnd};
    default: return std::nullopt;
  }
}

core::Status madness_send_taps(const std::vector<uint16_t>& keys) {
  std::vector<mac::VkStep> steps;
  for (uint16_t k : keys) mac::vk_push_down_up(steps, k);
  return send(steps);
}

core::Status madness_send_key(uint16_t vk, bool down) {
  return send({mac::VkStep{0, static_cast<uint8_t>(down ? 0 : 1), vk}});
}

core::Status madness_split_chord(const std::vector<uint16_t>& modifiers, uint16_t key, uint32_t count) {
  count = std::max<uint32_t>(count, 1);
  core::Status result;
  size_t pressed = 0;
  for (uint16_t m : modifiers) {
    result = madness_send_key(m, true);
    if (!result.ok()) break;
    ++pressed;
  }
  if (result.ok()) {
    std::vector<mac::VkStep> taps;
    for (uint32_t i = 0; i < count; ++i) mac::vk_push_down_up(taps, key);
    result = send_now(taps);
    core::clock().sleep_for(chord_hold(count));
  }
  // The modifiers that went down always come up, also after a failure: in
  // reverse order, in one batch.
  if (pressed > 0) {
    std::vector<mac::VkStep> ups;
    for (size_t i = pressed; i-- > 0;) ups.push_back(mac::VkStep{0, 1, modifiers[i]});
    auto up = send_now(ups);
    if (result.ok() && !up.ok()) result = up;
  }
  return result;
}

void madness_indent_line(uint32_t n) {
  std::vector<uint16_t> keys{kVkEnd, kVkHome, kVkHome};
  keys.insert(keys.end(), std::clamp<uint32_t>(n, 1, 100), kVkTab);
  if (auto r = madness_send_taps(keys); !r.ok()) error_line("indent-line send_batch failed: " + r.error());
}

void madness_tab_keys(bool reverse, uint32_t n) {
  n = std::clamp<uint32_t>(n, 1, 100);
  if (!reverse) {
    if (auto r = madness_send_taps(std::vector<uint16_t>(n, kVkTab)); !r.ok())
      error_line("tab send_batch failed: " + r.error());
    return;
  }
  if (auto r = madness_send_key(kVkShiftLeft, true); !r.ok()) {
    error_line("reverse-tab shift_down failed: " + r.error());
    return;
  }
  core::clock().sleep_for(kReverseTabShiftLead);
  if (auto r = madness_send_taps(std::vector<uint16_t>(n, kVkTab)); !r.ok())
    error_line("reverse-tab taps failed: " + r.error());
  core::clock().sleep_for(n == 1 ? 5ms : std::min<std::chrono::milliseconds>(90ms, std::chrono::milliseconds(3 * n)));
  if (auto r = madness_send_key(kVkShiftLeft, false); !r.ok()) error_line("reverse-tab shift_up failed: " + r.error());
  core::clock().sleep_for(kBatchSettle);
}

void madness_open_below() {
  if (auto r = madness_send_taps({kVkEnd, kVkReturn}); !r.ok()) error_line("open/append send_batch failed: " + r.error());
}

void madness_open_above() {
  if (auto r = madness_send_taps({kVkHome, kVkReturn}); !r.ok()) {
    error_line("open/append first batch failed: " + r.error());
    return;
  }
  core::clock().sleep_for(kOpenAboveGap);
  if (auto r = madness_send_taps({kVkUp}); !r.ok()) error_line("open/append second batch failed: " + r.error());
}

void madness_standalone_chord(uint16_t letter_vk, uint32_t count) {
  if (auto r = madness_split_chord({kVkControlLeft}, letter_vk, std::clamp<uint32_t>(count, 1, 100)); !r.ok())
    error_line("standalone chord failed: " + r.error());
  core::clock().sleep_for(kBatchSettle);
}

}  // namespace quillon::madness
