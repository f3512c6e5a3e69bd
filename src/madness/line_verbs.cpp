#include "madness/line_verbs.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "app/logger.h"
#include "core/clock.h"
#include "madness/action_steps.h"
#include "madness/rewind.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/inject/vk_sequence.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "windows/action_pops.h"

namespace quillon::madness {

namespace mac = platform::macos;
using namespace std::chrono_literals;

namespace {

constexpr auto kSettle = 10ms, kSelectSettle = 30ms, kCutSettle = 40ms;
constexpr uint32_t kMaxLines = 1000;

void log(app::LogLevel level, const std::string& target, const std::string& text) {
  app::session_log_line(level, target, text);
}
void line_log(app::LogLevel level, const std::string& text) { log(level, "madness/line", text); }

std::string without_line_ends(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

core::Status send_steps(const std::vector<mac::VkStep>& steps) {
  mac::SyntheticInputScope raised;
  return mac::send_vk_sequence(steps);
}

void down_up(std::vector<mac::VkStep>& steps, uint16_t vk, bool down) {
  steps.push_back({0, static_cast<uint8_t>(down ? 0 : 1), vk});
}

struct LinesProbe {
  enum class Kind : uint8_t { LinesCopied, LastLine, Failed };
  Kind kind = Kind::Failed;
  std::string text;
};

LinesProbe select_lines_probe(uint32_t count) {
  std::vector<mac::VkStep> steps;
  mac::vk_push_down_up(steps, kVkHome);
  down_up(steps, kVkShiftLeft, true);
  for (uint32_t i = 0; i < std::clamp<uint32_t>(count, 1, kMaxLines); ++i) mac::vk_push_down_up(steps, kVkDown);
  down_up(steps, kVkShiftLeft, false);
  if (!send_steps(steps).ok()) return {};
  core::clock().sleep_for(kSelectSettle);
  auto probe = madness_copy_probe();
  if (probe.has_text()) {
    // Lines that do not end in a line end reach the last line (Shift+Down
    // there selects to its end): they are copied as the last-line case, with
    // the line feed the pasteboard would otherwise lack.
    const bool line_end = !probe.text.empty() && (probe.text.back() == '\n' || probe.text.back() == '\r');
    if (line_end) return {LinesProbe::Kind::LinesCopied, {}};
    return {LinesProbe::Kind::LastLine, probe.text};
  }
  if (probe.kind == CopyProbeResult::Kind::Unreadable) return {};
  // Shift+Down selected nothing: the caret is on the last line.
  std::vector<mac::VkStep> last;
  down_up(last, kVkShiftLeft, true);
  mac::vk_push_down_up(last, kVkEnd);
  down_up(last, kVkShiftLeft, false);
  if (!send_steps(last).ok()) return {};
  core::clock().sleep_for(kSelectSettle);
  probe = madness_copy_probe();
  if (probe.has_text()) return {LinesProbe::Kind::LastLine, probe.text};
  if (probe.kind == CopyProbeResult::Kind::Empty) return {LinesProbe::Kind::LastLine, {}};
  return {};
}

void cut_line(uint32_t count, bool keep_clip) {
  PasteboardSession session;
  const std::string n = std::to_string(count), keep = keep_clip ? "true" : "false";
  line_log(app::LogLevel::Info,
           "cut/remove-line start count=" + n + " keep_clip=" + keep + " " + madness_diag_suffix());
  auto probe = select_lines_probe(count);
  auto fail_pop = [&] {
    windows::action_feedback(keep_clip ? windows::ActionFeedbackKind::CutFailed
                                       : windows::ActionFeedbackKind::DeleteFailed);
  };
  auto chord = [] {
    mac::SyntheticInputScope raised;
    auto st = madness_control_chord(kVkX);
    if (st.ok()) core::clock().sleep_for(kCutSettle);
    return st;
  };
  auto ok_pop = [&] { keep_clip ? madness_pop_cut() : madness_pop_deleted(); };
  switch (probe.kind) {
    case LinesProbe::Kind::LinesCopied: {
      if (auto st = chord(); !st.ok()) {
        line_log(app::LogLevel::Error, "cut/remove-line delete chord failed: " + st.error());
        session.restore();
        return fail_pop();
      }
      if (keep_clip) session.keep(); else session.restore();
      line_log(app::LogLevel::Info, "cut/remove-line ok count=" + n + " keep_clip=" + keep);
      return ok_pop();
    }
    case LinesProbe::Kind::LastLine:
      if (probe.text.empty()) {
        session.restore();
        line_log(app::LogLevel::Info, "cut/remove-line no-op (empty last row) count=" + n);
        return;
      }
      if (auto st = chord(); !st.ok()) {
        line_log(app::LogLevel::Error, "cut/remove-line last-row chord failed: " + st.error());
        session.restore();
        return fail_pop();
      }
      if (keep_clip) {
        (void)mac::clipboard_set_text(without_line_ends(probe.text) + "\n");
        session.keep();
      } else {
        session.restore();
      }
      line_log(app::LogLevel::Info, "cut/remove-line ok (last row) count=" + n + " keep_clip=" + keep);
      return ok_pop();
    case LinesProbe::Kind::Failed:
      session.restore();
      madness_collapse_left();
      line_log(app::LogLevel::Warn, "cut/remove-line: selection probes failed; aborted without deleting");
      fail_pop();
      return;
  }
}

}  // namespace

void madness_motion(const std::vector<uint16_t>& modifiers, uint16_t key, uint32_t count, bool jump) {
  if (jump) madness_rewind_record();
  mac::SyntheticInputScope raised;
  if (modifiers.empty()) {
    if (auto st = madness_send_taps(std::vector<uint16_t>(std::max<uint32_t>(count, 1), key)); !st.ok())
      log(app::LogLevel::Error, "madness", "motion send_batch failed: " + st.error());
  } else if (auto st = madness_chord_keys(modifiers, key, count); !st.ok()) {
    log(app::LogLevel::Error, "madness", "motion split chord failed: " + st.error());
  }
  core::clock().sleep_for(kSettle);
}

void madness_goto_line(uint32_t line) {
  madness_rewind_record();
  mac::SyntheticInputScope raised;
  auto st = madness_chord_keys({kVkControlLeft}, kVkHome, 1);
  if (st.ok() && line > 1) {
    if (auto r = madness_send_taps(std::vector<uint16_t>(std::min<uint32_t>(line - 1, kMaxLines * 10), kVkDown));
        !r.ok())
      log(app::LogLevel::Error, "madness", "goto-line send_batch failed: " + r.error());
  }
  core::clock().sleep_for(kSettle);
  if (!st.ok()) log(app::LogLevel::Error, "madness", "goto-line ctrl+home failed: " + st.error());
}

void madness_verb_motion(const std::vector<uint16_t>& modifiers, uint16_t key, uint32_t count, MadnessVerb verb) {
  std::vector<uint16_t> mods{kVkShiftLeft};
  mods.insert(mods.end(), modifiers.begin(), modifiers.end());
  PasteboardSession session;
  {
    mac::SyntheticInputScope raised;
    if (auto st = madness_chord_keys(mods, key, count); !st.ok()) {
      log(app::LogLevel::Error, "madness", "verb+motion selection failed: " + st.error());
      raised.release();
      session.restore();
      return;
    }
    core::clock().sleep_for(kSettle);
  }
  madness_apply_verb(verb, "verb+motion", session);
}

void madness_verb_goto_line(uint32_t line, MadnessVerb verb) {
  PasteboardSession session;
  pasteboard_clear_text();
  {
    mac::SyntheticInputScope raised;
    auto st = madness_chord_keys({kVkShiftLeft, kVkControlLeft}, kVkHome, 1);
    if (st.ok()) st = madness_control_chord(kVkC);
    if (!st.ok()) {
      log(app::LogLevel::Error, "madness", "goto-line probe failed");
      raised.release();
      session.restore();
      return;
    }
  }
  auto before = pasteboard_poll_text(true);
  if (!before) {
    madness_collapse_right();
    session.restore();
    return;
  }
  const int64_t caret_line = 1 + std::count(before->begin(), before->end(), '\n');
  if (!before->empty()) madness_collapse_right();
  const int64_t delta = static_cast<int64_t>(line) - caret_line;
  mac::SyntheticInputScope raised;
  core::Status st;
  if (delta < 0)
    st = madness_chord_keys({kVkShiftLeft}, kVkUp, static_cast<uint32_t>(std::min<int64_t>(-delta, kMaxLines * 10)));
  else if (delta > 0)
    st = madness_chord_keys({kVkShiftLeft}, kVkDown, static_cast<uint32_t>(std::min<int64_t>(delta, kMaxLines * 10)));
  if (!st.ok()) {
    log(app::LogLevel::Error, "madness", "goto-line selection walk failed");
    raised.release();
    session.restore();
    return;
  }
  core::clock().sleep_for(kSettle);
  raised.release();
  madness_apply_verb(verb, "goto-line", session);
}

void madness_line_verb(uint32_t count, MadnessVerb verb) {
  const std::string n = std::to_string(count);
  switch (verb) {
    case MadnessVerb::Copy: {
      PasteboardSession session;
      line_log(app::LogLevel::Info, "copy-line start count=" + n + " " + madness_diag_suffix());
      auto probe = select_lines_probe(count);
      if (probe.kind == LinesProbe::Kind::LinesCopied) {
        madness_collapse_left();
        session.keep();
        line_log(app::LogLevel::Info, "copy-line ok count=" + n);
        return madness_pop_copied();
      }
      if (probe.kind == LinesProbe::Kind::LastLine) {
        (void)mac::clipboard_set_text(without_line_ends(probe.text) + "\n");
        // An empty last line has no selection to drop: Left would move the caret.
        if (!probe.text.empty()) madness_collapse_left();
        session.keep();
        line_log(app::LogLevel::Info, "copy-line ok (last line) count=" + n);
        return madness_pop_copied();
      }
      session.restore();
      madness_collapse_left();
      line_log(app::LogLevel::Warn, "copy-line: selection probes failed; aborted");
      return windows::action_feedback(windows::ActionFeedbackKind::CopyFailed);
    }
    case MadnessVerb::Highlight: {
      PasteboardSession session;
      line_log(app::LogLevel::Info, "highlight-line start count=" + n + " " + madness_diag_suffix());
      auto probe = select_lines_probe(count);
      if (probe.kind == LinesProbe::Kind::Failed) {
        madness_collapse_left();
        line_log(app::LogLevel::Warn, "highlight-line: selection probes failed; aborted");
      } else {
        line_log(app::LogLevel::Info, "highlight-line ok count=" + n);
      }
      return session.restore();
    }
    case MadnessVerb::Cut: return cut_line(count, true);
    case MadnessVerb::Remove: return cut_line(count, false);
    default: return;
  }
}

void madness_change_line(uint32_t count) {
  PasteboardSession session;
  std::vector<mac::VkStep> steps;
  mac::vk_push_down_up(steps, kVkHome);
  down_up(steps, kVkShiftLeft, true);
  for (uint32_t i = 1; i < std::clamp<uint32_t>(count, 1, kMaxLines); ++i) mac::vk_push_down_up(steps, kVkDown);
  mac::vk_push_down_up(steps, kVkEnd);
  down_up(steps, kVkShiftLeft, false);
  if (auto st = send_steps(steps); !st.ok()) {
    line_log(app::LogLevel::Error, "change-line send_batch failed: " + st.error());
    return session.restore();
  }
  core::clock().sleep_for(kSelectSettle);
  // An empty line selects nothing: Delete would join the next line to it.
  if (madness_copy_probe_retry().has_text()) {
    mac::SyntheticInputScope raised;
    if (auto st = madness_send_taps({kVkDelete}); !st.ok())
      line_log(app::LogLevel::Error, "change-line send_batch failed: " + st.error());
    core::clock().sleep_for(kCutSettle);
  }
  session.restore();
}

}  // namespace quillon::madness
