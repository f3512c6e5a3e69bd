#include "madness/action_steps.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "app/logger.h"
#include "core/clock.h"
#include "core/utf8.h"
#include "platform/host/event_source.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/ax/window_actions.h"
#include "platform/macos/inject/vk_sequence.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "platform/macos/pasteboard/clipboard_write.h"
#include "platform/macos/pasteboard/pasteboard_access.h"
#include "platform/macos/pointer/mouse_clicks.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "typing_feedback/musical_notes.h"
#include "windows/action_pops.h"

namespace quillon::madness {

namespace mac = platform::macos;
using namespace std::chrono_literals;
using windows::ActionFeedbackKind;

namespace {

constexpr auto kControlLead = 15ms, kControlTail = 5ms, kCollapseSettle = 30ms;
constexpr auto kProbeLead = 30ms, kProbePoll = 15ms, kPastePoll = 20ms;
constexpr int kProbePolls = 20, kPastePolls = 15;
constexpr auto kDeleteSettle = 10ms, kCutSettle = 40ms;
constexpr auto kShiftClickSettle = 60ms, kClickSettle = 15ms, kClickReturn = 20ms;
constexpr uint16_t kMacCommandLeft = 55, kMacCommandRight = 54;

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, "madness", text); }

core::Status send_one(uint16_t vk, bool down) {
  return mac::send_vk_sequence({mac::VkStep{0, static_cast<uint8_t>(down ? 0 : 1), vk}});
}

void tap_collapse(uint16_t vk) {
  mac::SyntheticInputScope raised;
  (void)madness_send_taps({vk});
  core::clock().sleep_for(kCollapseSettle);
}

}  // namespace

core::Status madness_chord_keys(const std::vector<uint16_t>& modifiers, uint16_t key, uint32_t n) {
  return madness_split_chord(modifiers, key, n);
}

core::Status madness_control_chord(uint16_t key) {
  mac::SyntheticInputScope raised;
  if (auto st = send_one(kVkControlLeft, true); !st.ok()) return st;
  core::clock().sleep_for(kControlLead);
  std::vector<mac::VkStep> tap;
  mac::vk_push_down_up(tap, key);
  auto result = mac::send_vk_sequence(tap);
  if (result.ok()) core::clock().sleep_for(kControlTail);
  auto up = send_one(kVkControlLeft, false);
  return result.ok() ? up : result;
}

void madness_collapse_right() { tap_collapse(kVkRight); }
void madness_collapse_left() { tap_collapse(kVkLeft); }

void madness_line_home() { (void)madness_send_taps({kVkEnd, kVkHome, kVkHome}); }

void madness_caret_right_n(uint32_t n) {
  if (n > 0) (void)madness_send_taps(std::vector<uint16_t>(n, kVkRight));
}

void madness_shift_click(int32_t x, int32_t y) {
  auto [px, py] = mac::pixels_to_points(x, y);
  (void)mac::mouse_click_at_point(platform::host::kFlagShift, px, py);
  core::clock().sleep_for(kShiftClickSettle);
}

bool madness_click_and_return(int32_t x, int32_t y, bool snap) {
  const auto [back_x, back_y] = mac::cursor_location_pixels();
  auto [px, py] = mac::pixels_to_points(x, y);
  if (auto st = mac::mouse_click_at_point(0, px, py); !st.ok()) {
    log(app::LogLevel::Error, "click failed: " + st.error());
    return false;
  }
  core::clock().sleep_for(kClickSettle);
  if (snap) {
    if (auto st = madness_chord_keys({kVkControlLeft}, kVkLeft, 1); !st.ok())
      log(app::LogLevel::Error, "click snap failed: " + st.error());
  }
  core::clock().sleep_for(kClickReturn);
  auto [bx, by] = mac::pixels_to_points(back_x, back_y);
  mac::mouse_move_to(bx, by);
  return true;
}

std::string madness_sentinel_text() {
  static std::atomic<uint64_t> counter{0};
  return "\u200Bmadness-cut-sentinel-" + std::to_string(counter.fetch_add(1)) + "\u200B";
}

CopyProbeResult madness_copy_probe() {
  const std::string sentinel = madness_sentinel_text();
  if (!mac::clipboard_set_text(sentinel).ok()) return {};
  {
    mac::SyntheticInputScope raised;
    if (!madness_control_chord(kVkC).ok()) return {};
    core::clock().sleep_for(kProbeLead);
  }
  bool read_any = false;
  for (int i = 0; i < kProbePolls; ++i) {
    core::clock().sleep_for(kProbePoll);
    auto t = mac::clipboard_get_text();
    if (!t.ok()) continue;
    read_any = true;
    if (!t->empty() && *t != sentinel) return {CopyProbeResult::Kind::Text, *t};
  }
  return {read_any ? CopyProbeResult::Kind::Empty : CopyProbeResult::Kind::Unreadable, {}};
}

CopyProbeResult madness_copy_probe_retry() {
  auto r = madness_copy_probe();
  if (r.kind == CopyProbeResult::Kind::Unreadable) r = madness_copy_probe();
  return r;
}

void pasteboard_clear_text() { (void)mac::clipboard_set_text(""); }

std::optional<std::string> pasteboard_poll_text(bool accept_empty) {
  std::optional<std::string> seen;
  for (int i = 0; i < kPastePolls; ++i) {
    core::clock().sleep_for(kPastePoll);
    auto t = mac::clipboard_get_text();
    if (!t.ok()) continue;
    if (accept_empty || !t->empty()) return *t;
    seen = std::string();
  }
  return seen;
}

PasteboardSession::PasteboardSession() : lock_(mac::textacq_lock()), snapshot_(mac::pasteboard_read_items()) {}

void PasteboardSession::restore() {
  if (snapshot_) (void)mac::clipboard_write_data(*snapshot_);
}

std::string madness_diag_suffix() {
  using platform::host::EventSourceState;
  const bool cmd = platform::host::event_source_key_state(EventSourceState::HIDSystem, kMacCommandLeft) ||
                   platform::host::event_source_key_state(EventSourceState::HIDSystem, kMacCommandRight);
  return std::string("sim=") + (mac::synthetic_input_state().active.load() ? "true" : "false") +
         " cmd=" + (cmd ? "true" : "false");
}

void madness_failure_cue() { typing_feedback::musical_notes_play("10"); }

void madness_pop_copied() { windows::action_feedback(ActionFeedbackKind::Copied); }
void madness_pop_cut() { windows::action_feedback(ActionFeedbackKind::Cut); }
void madness_pop_deleted() { windows::action_feedback(ActionFeedbackKind::Deleted); }

void madness_pop_verb_failed(MadnessVerb verb) {
  switch (verb) {
    case MadnessVerb::Remove:
    case MadnessVerb::Change: return windows::action_feedback(ActionFeedbackKind::DeleteFailed);
    case MadnessVerb::Copy: return windows::action_feedback(ActionFeedbackKind::CopyFailed);
    case MadnessVerb::Cut: return windows::action_feedback(ActionFeedbackKind::CutFailed);
    default: return;
  }
}

void madness_apply_verb(MadnessVerb verb, const std::string& label, PasteboardSession& session) {
  switch (verb) {
    case MadnessVerb::Remove:
    case MadnessVerb::Change: {
      // Delete only what a copy showed to be selected: an empty selection
      // would delete the character after the caret.
      auto probe = madness_copy_probe_retry();
      if (!probe.has_text()) {
        session.restore();
        log(app::LogLevel::Warn, label + " delete skipped (selection probe empty/unreadable) " + madness_diag_suffix());
        madness_pop_verb_failed(verb);
        madness_failure_cue();
        return;
      }
      {
        mac::SyntheticInputScope raised;
        if (auto st = madness_send_taps({kVkDelete}); !st.ok())
          log(app::LogLevel::Error, label + " delete failed: " + st.error());
        core::clock().sleep_for(kDeleteSettle);
      }
      session.restore();
      return;
    }
    case MadnessVerb::Copy: {
      auto probe = madness_copy_probe();
      if (!probe.has_text()) probe = madness_copy_probe();
      if (probe.has_text()) {
        madness_collapse_right();
        session.keep();
        log(app::LogLevel::Info,
            label + " copy ok len=" + std::to_string(core::utf8_char_count(probe.text)));
        madness_pop_copied();
        return;
      }
      session.restore();
      madness_collapse_left();
      log(app::LogLevel::Warn, label + " copy failed (selection probe empty/unreadable) " + madness_diag_suffix());
      windows::action_feedback(ActionFeedbackKind::CopyFailed);
      madness_failure_cue();
      return;
    }
    case MadnessVerb::Cut: {
      auto probe = madness_copy_probe_retry();
      const bool verified = probe.has_text();
      if (verified) {
        mac::SyntheticInputScope raised;
        auto st = madness_control_chord(kVkX);
        core::clock().sleep_for(kCutSettle);
        if (st.ok()) {
          session.keep();
          log(app::LogLevel::Info, label + " cut ok");
          madness_pop_cut();
          return;
        }
        session.restore();
      } else {
        session.restore();
        madness_collapse_left();
      }
      log(app::LogLevel::Warn, label + " cut failed (verified=" + (verified ? "true" : "false") + ") " +
                                   madness_diag_suffix());
      windows::action_feedback(ActionFeedbackKind::CutFailed);
      madness_failure_cue();
      return;
    }
    case MadnessVerb::Highlight:
      session.restore();
      return;
    default:
      return;
  }
}

}  // namespace quillon::madness
