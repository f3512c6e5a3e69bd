#include "autologin_player/autologin_player.h"

#include <condition_variable>
#include <mutex>
#include <type_traits>

#include "app/logger.h"
#include "core/clock.h"
#include "expansion/delivery/paste_services.h"
#include "platform/macos/inject/send_paste_chord.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "platform/macos/pasteboard/clipboard_write.h"
#include "platform/macos/pasteboard/pasteboard_access.h"
#include "vault/autologin_shield.h"
#include "windows/action_pops.h"

namespace quillon::autologin {

namespace {

namespace mac = platform::macos;

constexpr char kTarget[] = "autologin";

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, kTarget, message); }

void pause(std::chrono::milliseconds d) { core::clock().sleep_for(d); }

// One run at a time: the shield and its counters are shared. `stops` counts
// autologin_stop calls: a run that began before the latest one ends.
struct RunSlot {
  std::mutex mu;
  std::condition_variable cv;
  bool busy = false;
  uint64_t stops = 0;
  std::function<void(size_t)> gate;
};
RunSlot& run_slot() {
  static auto* s = new RunSlot;
  return *s;
}

class RunTurn {
 public:
  RunTurn() {
    auto& s = run_slot();
    std::unique_lock lk(s.mu);
    held_ = core::clock().wait_for(lk, s.cv, kEarlierRunWait, [&] { return !s.busy; });
    if (held_) s.busy = true;
  }
  ~RunTurn() {
    if (!held_) return;
    auto& s = run_slot();
    {
      std::lock_guard lk(s.mu);
      s.busy = false;
    }
    s.cv.notify_all();
  }
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

uint64_t stops_now() {
  std::lock_guard lk(run_slot().mu);
  return run_slot().stops;
}

bool stopped_since(uint64_t stops) { return stops_now() != stops; }

// A wait step: ends early when the run is stopped.
void wait_unless_stopped(std::chrono::milliseconds d, uint64_t stops) {
  auto& s = run_slot();
  std::unique_lock lk(s.mu);
  core::clock().wait_for(lk, s.cv, d, [&] { return s.stops != stops; });
}

std::function<void(size_t)> step_gate() {
  std::lock_guard lk(run_slot().mu);
  return run_slot().gate;
}

bool holds_secret(const std::vector<AutoLoginStep>& steps) {
  for (const auto& s : steps) {
    if (std::holds_alternative<TypePassword>(s)) return true;
    if (const auto* t = std::get_if<TypeText>(&s); t && t->secret) return true;
  }
  return false;
}

struct Pasted {
  AutoLoginOutcome outcome = AutoLoginOutcome::Completed;
  bool wrote = false;  // the pasteboard was written (or a write was attempted)
};

Pasted paste_text(std::string_view text, bool secret, std::string_view label, size_t index, size_t total) {
  if (text.empty()) return {};
  const std::string at = std::to_string(index + 1) + "/" + std::to_string(total) + " (" + std::string(label) + ")";
  if (auto w = expansion::clipboard_write_text_verified(text, secret); !w.ok()) {
    // The cause may quote what was read back: it is not logged.
    log(app::LogLevel::Warn, "clipboard write/verify failed — aborting at step " + at);
    return {AutoLoginOutcome::Clipboard, true};
  }
  if (auto p = mac::send_paste_chord(); !p.ok()) {
    log(app::LogLevel::Warn, "paste chord failed — aborting at step " + at + ": " + p.error());
    return {AutoLoginOutcome::Inject, true};
  }
  pause(kAfterPastePause);
  return {AutoLoginOutcome::Completed, true};
}

// Gives the saved pasteboard back once the run is over. `last` is the text
// the run wrote last; `last_ok` whether that write was verified.
void restore_pasteboard(const clipboard::ClipboardData& saved, const std::string& last, bool last_ok,
                        bool secret) {
  if (last_ok) {
    auto now = mac::clipboard_get_text();
    // The person copied something else meanwhile: it stays.
    if (!now.ok() || !expansion::texts_equal_ignoring_crlf(now.value(), last)) return;
  }
  const bool nothing_saved = !saved.raw_items || saved.raw_items->empty();
  if (nothing_saved) {
    if (secret) (void)mac::clipboard_set_text("");
    return;
  }
  (void)mac::clipboard_write_data(saved);
}

}  // namespace

AutoLoginOutcome autologin_step_paste_text(std::string_view text, bool secret, std::string_view label, size_t index,
                                           size_t total) {
  return paste_text(text, secret, label, index, total).outcome;
}

bool autologin_stop(std::string_view reason) {
  auto& s = run_slot();
  std::unique_lock lk(s.mu);
  ++s.stops;
  s.cv.notify_all();
  if (core::clock().wait_for(lk, s.cv, kStopWait, [&] { return !s.busy; })) return true;
  lk.unlock();
  log(app::LogLevel::Error, "a login being typed did not end within " + std::to_string(kStopWait.count()) +
                                " ms of its stop (" + std::string(reason) + ")");
  return false;
}

void autologin_step_gate_for_testing(std::function<void(size_t index)> gate) {
  std::lock_guard lk(run_slot().mu);
  run_slot().gate = std::move(gate);
}

AutoLoginRunResult autologin_play_sequence(const std::vector<AutoLoginStep>& steps,
                                           const AutoLoginCredentials& credentials, const AutoLoginTarget& target) {
  const size_t total = steps.size();
  AutoLoginRunResult result{total, 0, AutoLoginOutcome::Completed};
  if (steps.empty()) return result;
  const uint64_t stops = stops_now();
  RunTurn turn;
  if (!turn.held()) {
    log(app::LogLevel::Warn, "another login is still being typed — sequence of " + std::to_string(total) +
                                 " steps not played");
    result.outcome = AutoLoginOutcome::Busy;
    return result;
  }
  const bool secret = holds_secret(steps);
  const clipboard::ClipboardData saved = mac::pasteboard_read_items();
  std::string last_written;
  bool wrote = false, last_ok = false;
  vault::autologin_shield_run_start();
  const auto gate = step_gate();

  size_t ended_at = total;  // 0-based index of the step the run ended at
  for (size_t i = 0; i < total; ++i) {
    if (gate) gate(i);
    if (vault::autologin_shield_abort_requested() || stopped_since(stops)) {
      result.outcome = AutoLoginOutcome::UserStopped;
      ended_at = i;
      break;
    }
    const auto& step = steps[i];
    if (std::holds_alternative<Wait>(step)) vault::autologin_shield_release();
    else vault::autologin_shield_arm();

    // A text to paste: (text, secret, label), or none for the other steps.
    std::optional<std::tuple<std::string_view, bool, std::string_view>> text;
    const std::string n = std::to_string(i + 1);
    if (const auto* t = std::get_if<TypeText>(&step)) {
      text.emplace(t->text, t->secret, "type_text");
    } else if (std::holds_alternative<TypeUsername>(step)) {
      if (credentials.username) text.emplace(*credentials.username, false, "username");
      else log(app::LogLevel::Debug, "step " + n + ": no username in context — skipped");
    } else if (std::holds_alternative<TypePassword>(step)) {
      if (credentials.password) text.emplace(*credentials.password, true, "password");
      else log(app::LogLevel::Debug, "step " + n + ": no password in context — skipped");
    } else if (std::holds_alternative<PressKey>(step) || std::holds_alternative<ResetFocus>(step)) {
      pause(kKeyStepPause);
    } else if (const auto* w = std::get_if<Wait>(&step)) {
      wait_unless_stopped(std::chrono::milliseconds(std::min(w->ms, kMaxWaitStepMs)), stops);
    } else if (std::holds_alternative<Unknown>(step)) {
      log(app::LogLevel::Warn, "step " + n + "/" + std::to_string(total) +
                                   " is from a newer version of the app — aborting");
      result.outcome = AutoLoginOutcome::NewerStep;
      ended_at = i;
      break;
    }  // RepeatKey: nothing.

    if (text && !std::get<0>(*text).empty()) {
      if (target.still_in_front && !target.still_in_front()) {
        log(app::LogLevel::Warn, "target changed — password not typed");
        result.outcome = AutoLoginOutcome::TargetLost;
        ended_at = i;
        break;
      }
      auto [value, is_secret, label] = *text;
      Pasted p = paste_text(value, is_secret, label, i, total);
      wrote = wrote || p.wrote;
      if (p.wrote) {
        last_written.assign(value);
        last_ok = p.outcome != AutoLoginOutcome::Clipboard;
      }
      if (p.outcome != AutoLoginOutcome::Completed) {
        result.outcome = p.outcome;
        ended_at = i;
        break;
      }
    }
    result.steps_done = i + 1;
  }

  if (result.steps_done == total &&
      (std::holds_alternative<PressKey>(steps.back()) || std::holds_alternative<RepeatKey>(steps.back()))) {
    // Let the application take in the last key before the keyboard is free.
    vault::autologin_shield_arm();
    const auto until = core::clock().now() + kSettleAfterKeyStep;
    while (core::clock().now() < until && !vault::autologin_shield_abort_requested() && !stopped_since(stops))
      pause(kSettleSlice);
  }
  vault::autologin_shield_release();
  if (uint32_t ignored = vault::autologin_shield_take_ignored(); ignored != 0) {
    log(app::LogLevel::Info, "shield: " + std::to_string(ignored) + " key(s)/click(s) ignored during the login");
    windows::action_toast_simple(windows::ActionFeedbackKind::LoginTyping);
  }
  pause(kBeforeRestorePause);
  if (wrote) restore_pasteboard(saved, last_written, last_ok, secret);
  std::fill(last_written.begin(), last_written.end(), '\0');

  if (result.steps_done == total) {
    log(app::LogLevel::Info, "sequence complete (" + std::to_string(total) + " steps)");
  } else {
    log(app::LogLevel::Warn, "sequence aborted at step " + std::to_string(ended_at + 1) + "/" +
                                 std::to_string(total) + ": " + std::string(autologin_outcome_name(result.outcome)));
  }
  return result;
}

}  // namespace quillon::autologin
