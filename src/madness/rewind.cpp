#include "madness/rewind.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <tuple>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/text_fold.h"
#include "core/utf8.h"
#include "madness/action_steps.h"
#include "platform/macos/ax/caret_probe.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "windows/action_pops.h"
#include "windows/command_overlay.h"

namespace quillon::madness {

namespace mac = platform::macos;

namespace {

constexpr int32_t kWordSlack = 3;
constexpr int32_t kCaretAbove = 6, kCaretFallbackAbove = 8;

struct Landing {
  bool valid = false;
  int32_t x = 0, y = 0, h = 0, pid = 0;
};

struct RewindState {
  std::mutex slot_mu;
  std::optional<RewindPoint> slot;
  std::mutex landing_mu;
  Landing landing;
  std::atomic<bool> marker_shown{false};
};

RewindState& state() {
  static auto* s = new RewindState;
  return *s;
}

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, "madness/rewind", text); }

std::string pt(int32_t x, int32_t y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }

// The point on the word: its left edge plus the offset (within the word), its middle.
std::pair<int32_t, int32_t> point_on(const ScopeWord& w, int32_t offset) {
  return {w.x + std::min(std::max(w.w - 1, 0), offset), w.y + w.h / 2};
}

}  // namespace

std::optional<ScopeWord> word_box_at(const std::vector<ScopeWord>& words, int32_t x, int32_t y) {
  for (const auto& w : words)
    if (x >= w.x - kWordSlack && x <= w.x + w.w + kWordSlack && y >= w.y && y <= w.y + w.h) return w;
  return std::nullopt;
}

std::optional<ScopeWord> rewind_word_nearest(const std::vector<ScopeWord>& words, const RewindPoint& p) {
  std::optional<ScopeWord> best;
  int64_t best_d = std::numeric_limits<int64_t>::max();
  for (const auto& w : words) {
    if (core::fold_text_for_match(w.text) != p.word) continue;
    const int64_t dx = int64_t{w.x} + p.offset - p.x, dy = int64_t{w.y} + w.h / 2 - p.y;
    const int64_t d = dx * dx + dy * dy;
    if (d < best_d) {
      best_d = d;
      best = w;
    }
  }
  return best;
}

RewindPoint rewind_point_at(const std::optional<std::vector<ScopeWord>>& words, int32_t pid, int32_t x, int32_t y,
                            int32_t fallback_y, int32_t fallback_h) {
  if (words)
    if (auto w = word_box_at(*words, x, y))
      return {core::fold_text_for_match(w->text), pid, x, w->y + w->h / 2, w->h, std::max(x - w->x, 0)};
  return {"", pid, x, fallback_y, fallback_h, 0};
}

std::optional<RewindPoint> rewind_reanchor(const std::vector<ScopeWord>& words, const RewindPoint& p) {
  if (p.word.empty() || words.empty()) return p;
  if (auto at = word_box_at(words, p.x, p.y); at && core::fold_text_for_match(at->text) == p.word) return p;
  auto w = rewind_word_nearest(words, p);
  if (!w) return std::nullopt;
  RewindPoint moved = p;
  std::tie(moved.x, moved.y) = point_on(*w, p.offset);
  moved.h = w->h;
  return moved;
}

std::optional<RewindPoint> madness_rewind_point() {
  const int32_t pid = mac::front_pid();
  if (pid == 0) return std::nullopt;
  auto words = madness_screen_scope();
  if (auto caret = mac::frontmost_caret_point())
    return rewind_point_at(words, pid, caret->first, caret->second - kCaretAbove, caret->second - kCaretFallbackAbove,
                           0);
  Landing l;
  {
    std::lock_guard g(state().landing_mu);
    l = state().landing;
  }
  if (l.valid && l.pid == pid) return rewind_point_at(words, pid, l.x, l.y, l.y, l.h);
  return std::nullopt;
}

void madness_rewind_record() {
  if (!madness_active()) return;
  auto p = madness_rewind_point();
  madness_rewind_slot_set(p);
  if (p)
    log(app::LogLevel::Info, "recorded: " + pt(p->x, p->y) + " h=" + std::to_string(p->h) +
                                 " word_len=" + std::to_string(core::utf8_char_count(p->word)) +
                                 " anchored=" + (p->word.empty() ? "false" : "true"));
  else
    log(app::LogLevel::Debug, "record failed (no caret, no landing) \u2014 slot cleared");
  rewind_marker_emit();
}

void madness_landing_store(int32_t x, int32_t y, int32_t h) {
  const int32_t pid = mac::front_pid();
  std::lock_guard g(state().landing_mu);
  state().landing = {true, x, y, h, pid};
}

void madness_rewind_reset() {
  madness_rewind_slot_set(std::nullopt);
  {
    std::lock_guard g(state().landing_mu);
    state().landing = {};
  }
  rewind_marker_emit();
}

std::optional<RewindPoint> madness_rewind_slot() {
  std::lock_guard g(state().slot_mu);
  return state().slot;
}

void madness_rewind_slot_set(std::optional<RewindPoint> p) {
  std::lock_guard g(state().slot_mu);
  state().slot = std::move(p);
}

void rewind_marker_emit() {
  nlohmann::ordered_json payload = {{"show", false}};
  {
    std::lock_guard g(state().slot_mu);
    const auto& p = state().slot;
    bool show = p && madness_active() && mac::front_pid() == p->pid;
    if (show && !p->word.empty()) {
      auto words = madness_screen_scope();
      if (words) show = rewind_word_nearest(*words, *p).has_value();
    }
    if (show) payload = {{"show", true}, {"x", p->x}, {"y", p->y}, {"h", p->h}};
    state().marker_shown.store(show);
  }
  windows::command_overlay_emit("madness-rewind-marker", payload);
}

bool rewind_marker_shown_take() { return state().marker_shown.exchange(false); }

void madness_rewind_reanchor_cached(const std::vector<ScopeWord>& words) {
  std::lock_guard g(state().slot_mu);
  auto& p = state().slot;
  if (!p || p->pid != mac::front_pid() || p->word.empty()) return;
  auto moved = rewind_reanchor(words, *p);
  if (!moved || *moved == *p) return;
  log(app::LogLevel::Debug, "re-anchored: " + pt(p->x, p->y) + " -> " + pt(moved->x, moved->y));
  p = moved;
}

namespace {

void rewind_fail(const std::string& reason) {
  log(app::LogLevel::Info, "rewind failed: " + reason);
  windows::action_feedback(windows::ActionFeedbackKind::NoRewindPoint);
  madness_failure_cue();
}

}  // namespace

void madness_rewind_jump() {
  if (!madness_active()) return;
  auto slot = madness_rewind_slot();
  if (!slot) return rewind_fail("no point recorded");
  if (slot->pid != mac::front_pid()) return rewind_fail("foreground window changed");
  RewindPoint target = *slot;
  if (auto words = madness_screen_scope(); words && !words->empty() && !slot->word.empty()) {
    auto moved = rewind_reanchor(*words, *slot);
    if (!moved) return rewind_fail("anchor word not on screen");
    target = *moved;
  }
  auto bounce = madness_rewind_point();
  {
    mac::SyntheticInputScope raised;
    (void)madness_click_and_return(target.x, target.y, false);
  }
  madness_landing_store(target.x, target.y, target.h);
  madness_rewind_slot_set(bounce);
  log(app::LogLevel::Info, "rewound to " + pt(target.x, target.y) + " bounce_recorded=" + (bounce ? "true" : "false"));
  rewind_marker_emit();
}

}  // namespace quillon::madness
