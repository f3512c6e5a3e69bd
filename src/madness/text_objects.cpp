#include "madness/text_objects.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/logger.h"
#include "core/clock.h"
#include "core/utf8.h"
#include "madness/action_steps.h"
#include "platform/macos/ax/caret_probe.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/pointer/mouse_clicks.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "windows/action_pops.h"

namespace quillon::madness {

namespace mac = platform::macos;
using namespace std::chrono_literals;

namespace {

constexpr auto kDoubleClickSettle = 40ms, kExtendSettle = 10ms, kOuterSettle = 5ms, kDeleteSettle = 10ms,
               kCutSettle = 40ms, kStepSettle = 10ms;
constexpr int32_t kMinCaretHeight = 8;
constexpr double kCaretNudgePoints = 2;

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

void word_object_bail(MadnessVerb verb, const std::string& reason, PasteboardSession& session) {
  session.restore();
  app::session_log_line(app::LogLevel::Warn, "madness",
                        "word-object " + std::to_string(static_cast<int>(verb)) + " bailed: " + reason + " " +
                            madness_diag_suffix());
  if (verb == MadnessVerb::Cut) windows::action_feedback(windows::ActionFeedbackKind::CutFailed);
  if (verb == MadnessVerb::Copy) windows::action_feedback(windows::ActionFeedbackKind::CopyFailed);
  madness_failure_cue();
}

std::string trim_line_ends(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

void madness_word_object(uint32_t count, MadnessVerb verb, MadnessTextObject kind) {
  PasteboardSession session;
  {
    mac::SyntheticInputScope raised;
    auto caret = mac::caret_rect_for_pid(mac::front_pid());
    if (!caret) {
      app::session_log_line(app::LogLevel::Debug, "madness/surround", "caret_double_click: no AX caret");
      raised.release();
      return word_object_bail(verb, "caret double-click failed", session);
    }
    auto [px, py] = mac::pixels_to_points(caret->x, caret->y - std::max(caret->h, kMinCaretHeight) / 2);
    auto clicked = mac::mouse_double_click_at(px + kCaretNudgePoints, py);
    core::clock().sleep_for(kDoubleClickSettle);
    if (!clicked.ok()) {
      raised.release();
      return word_object_bail(verb, "caret double-click failed", session);
    }
    const uint32_t words = std::min(count, kWordObjectMaxWords);
    if (words > 1) {
      if (auto st = madness_chord_keys({kVkShiftLeft, kVkControlLeft}, kVkRight, words - 1); !st.ok()) {
        app::session_log_line(app::LogLevel::Error, "madness", "word-object extension failed: " + st.error());
        raised.release();
        return word_object_bail(verb, "extension batch failed", session);
      }
      core::clock().sleep_for(kExtendSettle);
    }
    if (kind == MadnessTextObject::OutsideWord) {
      if (auto st = madness_chord_keys({kVkShiftLeft}, kVkRight, 1); !st.ok()) {
        app::session_log_line(app::LogLevel::Error, "madness", "word-object ow-extend failed: " + st.error());
        raised.release();
        return word_object_bail(verb, "ow extension batch failed", session);
      }
      core::clock().sleep_for(kOuterSettle);
    }
  }
  auto probe = madness_copy_probe_retry();
  if (!probe.has_text() || blank(probe.text)) return word_object_bail(verb, "selection probe empty/unreadable", session);
  switch (verb) {
    case MadnessVerb::Remove:
    case MadnessVerb::Change: {
      {
        mac::SyntheticInputScope raised;
        (void)madness_send_taps({kVkDelete});
        core::clock().sleep_for(kDeleteSettle);
      }
      session.restore();
      return;
    }
    case MadnessVerb::Copy:
      madness_collapse_right();
      session.keep();
      app::session_log_line(app::LogLevel::Info, "madness",
                            "word-object copy ok len=" + std::to_string(core::utf8_char_count(probe.text)));
      madness_pop_copied();
      return;
    case MadnessVerb::Cut: {
      mac::SyntheticInputScope raised;
      auto st = madness_control_chord(kVkX);
      core::clock().sleep_for(kCutSettle);
      raised.release();
      if (!st.ok()) return word_object_bail(verb, "cut chord failed", session);
      session.keep();
      app::session_log_line(app::LogLevel::Info, "madness", "word-object cut ok");
      madness_pop_cut();
      return;
    }
    case MadnessVerb::Highlight:
      session.restore();
      return;
    default:
      session.keep();
      return;
  }
}

void madness_container_object(MadnessVerb verb, MadnessTextObject kind) {
  PasteboardSession session;
  auto give_up = [&](std::optional<size_t> caret) {
    madness_line_home();
    if (caret) madness_caret_right_n(static_cast<uint32_t>(*caret));
    session.restore();
  };
  pasteboard_clear_text();
  {
    mac::SyntheticInputScope raised;
    auto st = madness_chord_keys({kVkShiftLeft}, kVkHome, 2);
    if (st.ok()) st = madness_control_chord(kVkC);
    if (!st.ok()) {
      raised.release();
      return give_up(std::nullopt);
    }
  }
  auto prefix = pasteboard_poll_text(false);
  if (!prefix) return give_up(std::nullopt);
  const std::u32string before = core::utf8_to_u32(*prefix);
  const size_t c = before.size();
  madness_line_home();
  madness_caret_right_n(static_cast<uint32_t>(c));
  core::clock().sleep_for(kStepSettle);

  pasteboard_clear_text();
  {
    mac::SyntheticInputScope raised;
    auto st = madness_chord_keys({kVkShiftLeft}, kVkEnd, 1);
    if (st.ok()) st = madness_control_chord(kVkC);
    if (!st.ok()) {
      raised.release();
      return give_up(c);
    }
  }
  const std::u32string after = core::utf8_to_u32(trim_line_ends(pasteboard_poll_text(false).value_or("")));
  const std::u32string line = before + after;
  auto range = textobj_container_range(line, c, kind == MadnessTextObject::OutsideContainer);

  madness_line_home();
  core::clock().sleep_for(kStepSettle);
  if (range && range->first < range->second) {
    madness_caret_right_n(static_cast<uint32_t>(range->first));
    core::clock().sleep_for(kStepSettle);
    mac::SyntheticInputScope raised;
    if (auto st = madness_chord_keys({kVkShiftLeft}, kVkRight, static_cast<uint32_t>(range->second - range->first));
        !st.ok()) {
      raised.release();
      session.restore();
      return;
    }
    core::clock().sleep_for(kStepSettle);
    raised.release();
    return madness_apply_verb(verb, "container", session);
  }
  madness_caret_right_n(static_cast<uint32_t>(c));
  session.restore();
  madness_failure_cue();
}

std::optional<std::pair<size_t, size_t>> textobj_container_range(const std::u32string& line, size_t caret,
                                                                 bool delimiters) {
  struct Candidate {
    size_t open, close;
  };
  std::vector<Candidate> candidates;
  const size_t n = line.size();
  caret = std::min(caret, n);
  for (auto [o, c] : {std::pair{U'(', U')'}, std::pair{U'{', U'}'}, std::pair{U'[', U']'}}) {
    std::optional<size_t> open, close;
    int depth = 0;
    for (size_t i = caret; i-- > 0;) {
      if (line[i] == c) {
        ++depth;
      } else if (line[i] == o) {
        if (depth == 0) {
          open = i;
          break;
        }
        --depth;
      }
    }
    depth = 0;
    for (size_t i = caret; i < n; ++i) {
      if (line[i] == o) {
        ++depth;
      } else if (line[i] == c) {
        if (depth == 0) {
          close = i;
          break;
        }
        --depth;
      }
    }
    if (open && close) candidates.push_back({*open, *close});
  }
  for (char32_t q : {U'"', U'\'', U'`'}) {
    std::vector<size_t> at;
    for (size_t i = 0; i < n; ++i)
      if (line[i] == q) at.push_back(i);
    for (size_t i = 0; i + 1 < at.size(); i += 2)
      if (at[i] < caret && caret <= at[i + 1]) {
        candidates.push_back({at[i], at[i + 1]});
        break;
      }
  }
  if (candidates.empty()) return std::nullopt;
  Candidate best = candidates.front();
  for (const auto& k : candidates) {
    const size_t len = k.close - k.open, best_len = best.close - best.open;
    if (len < best_len || (len == best_len && k.open > best.open)) best = k;
  }
  if (delimiters) return std::pair{best.open, best.close + 1};
  if (best.open + 1 >= best.close) return std::nullopt;
  return std::pair{best.open + 1, best.close};
}

}  // namespace quillon::madness
