#include "prettify/prettify_capture.h"

#include "app/logger.h"

namespace quillon::prettify {

namespace {

void log(app::LogLevel level, const char* target, const std::string& message) {
  app::session_log_line(level, target, message);
}

const char* yes_no(bool b) { return b ? "true" : "false"; }

void sleep(std::chrono::milliseconds d) { core::clock().sleep_for(d); }

// Starts fn on a short-lived thread; false (logged) when it cannot start.
bool spawn(PrettifyState& st, const char* what, std::function<void()> fn) {
  const auto& p = st.parts();
  core::Status started = p.spawn ? p.spawn(std::move(fn)) : core::Status(core::err("no threads"));
  if (!started) log(app::LogLevel::Error, "prettify", std::string(what) + " not started: " + started.error());
  return started.ok();
}

void toast(PrettifyState& st, Toast t) {
  if (const auto& f = st.parts().toast) f(t);
}

bool empty_box(const CaptureRect& box, const char* command) {
  if (box.width != 0 && box.height != 0) return false;
  log(app::LogLevel::Debug, "prettify",
      std::string(command) + ": ignoring an empty box " + std::to_string(box.width) + "x" + std::to_string(box.height));
  return true;
}

}  // namespace

bool capture_overlay_show(PrettifyState& st, bool hold) {
  const auto& p = st.parts();
  if (p.release_modifiers) p.release_modifiers();
  core::Status ready = p.overlay_ensure_ready ? p.overlay_ensure_ready() : core::Status(core::err("no overlay window"));
  if (!ready) {
    log(app::LogLevel::Error, "prettify", "capture overlay unavailable: " + ready.error());
    st.capture_reset();
    toast(st, Toast::PrettifyFailed);
    return false;
  }
  p.overlay_show();
  sleep(std::chrono::milliseconds(hold ? 20 : 100));
  p.overlay_focus();
  sleep(std::chrono::milliseconds(hold ? 10 : 50));
  p.overlay_emit("prettify-capture-start", nlohmann::json{{"hold", hold}});
  log(app::LogLevel::Info, "prettify", std::string("capture overlay shown: mode=") + (hold ? "hold" : "click"));
  return true;
}

void region_capture(PrettifyState& st, const CaptureRect& box) {
  const auto actions = st.armed_actions();
  log(app::LogLevel::Info, actions.grammar ? "grammarify" : "prettify",
      "run from drawn box: " + std::to_string(box.width) + "x" + std::to_string(box.height) +
          " saved=false consistency=" + yes_no(actions.consistency) + " grammar=" + yes_no(actions.grammar));
  if (actions.grammar) {
    if (const auto& cue = st.parts().cue) cue();
  } else {
    log(app::LogLevel::Warn, "prettify", "region capture rejected: screen capture is Windows-only");
  }
  toast(st, Toast::PrettifyFailed);
}

void trigger_capture(PrettifyState& st) {
  if (!st.feature_enabled()) return;
  if (!st.arm_ticked_actions()) return;
  if (!st.capture_claim()) return;
  PrettifyState* s = &st;
  const bool warm = st.armed_actions().consistency;
  if (!spawn(st, "capture overlay", [s, warm] {
        if (warm)
          if (const auto& w = s->parts().warmup_spawn) w();
        (void)capture_overlay_show(*s, false);
      }))
    st.capture_reset();  // no overlay comes: nothing stays claimed
}

void add_region(PrettifyState& st, const CaptureRect& box) {
  st.capture_reset();
  if (empty_box(box, "prettify_add_region")) return;
  PrettifyState* s = &st;
  (void)spawn(st, "drawn-box run", [s, box] { region_capture(*s, box); });
}

void capture_cancel(PrettifyState& st) { st.capture_reset(); }

bool capture_hold(PrettifyState& st) { return st.capturing().load(); }

void hold_rect(PrettifyState& st, const CaptureRect& box) {
  if (empty_box(box, "prettify_hold_rect")) return;
  if (!st.capturing().load()) return;
  st.hold_box_set(box);
}

void shortcut_press(PrettifyState& st, platform::macos::Key key) {
  if (!st.feature_enabled()) return;
  if (st.tap_state().load() != kTapIdle) return;
  if (!st.arm_ticked_actions()) return;
  const uint64_t n = st.tap_counter().fetch_add(1) + 1;
  st.tap_key_set(key);
  st.tap_time_ms().store(st.clock_ms());
  st.tap_state().store(kTapPending);
  if (st.armed_actions().consistency)
    if (const auto& w = st.parts().warmup_spawn) w();
  PrettifyState* s = &st;
  if (!spawn(st, "hold check", [s, n] { hold_begin_check(*s, n); })) {
    st.tap_state().store(kTapIdle);
    st.tap_key_set(std::nullopt);
  }
}

void hold_begin_check(PrettifyState& st, uint64_t n) {
  sleep(kTapHoldMs);
  if (st.tap_counter().load() != n) return;
  uint8_t pending = kTapPending;
  if (!st.tap_state().compare_exchange_strong(pending, kTapHold)) return;
  std::lock_guard hold(st.hold_lock());
  if (st.tap_state().load() != kTapHold) return;
  if (!st.capture_claim()) {
    if (const auto& cue = st.parts().cue) cue();
    return;
  }
  st.hold_box_set(std::nullopt);
  st.capturing().store(true);
  if (!capture_overlay_show(st, true)) st.capturing().store(false);
}

void hold_finish(PrettifyState& st, bool released) {
  std::optional<CaptureRect> box;
  bool acked = false;
  {
    std::lock_guard hold(st.hold_lock());
    if (!st.capturing().load()) return;
    const uint64_t g = st.handover_counter().fetch_add(1) + 1;
    st.parts().overlay_emit("prettify-hold-finish", nlohmann::json{{"gen", g}});
    const auto deadline = core::clock().now() + kHoldAckWait;
    for (;;) {
      if (st.hold_confirmed() >= g) {
        acked = true;
        break;
      }
      if (core::clock().now() >= deadline) break;
      sleep(kHoldAckPoll);
    }
    st.parts().overlay_hide();
    box = st.hold_box_take();
    st.capture_reset();
    if (!released) {
      log(app::LogLevel::Info, "prettify", "hold cancelled");
      return;
    }
    if (box) {
      sleep(kRunAfterHold);
      region_capture(st, *box);
      return;
    }
  }
  log(app::LogLevel::Info, "prettify", std::string("hold released with no box drawn (acked=") + yes_no(acked) + ")");
}

void tap(PrettifyState& st) {
  if (!st.feature_enabled()) return;
  log(app::LogLevel::Info, "prettify", "tap: nothing under the mouse and no visible app has a box");
  toast(st, Toast::NoBox);
}

bool shortcut_release(PrettifyState& st, platform::macos::Key key) {
  if (st.tap_key() != key) return false;
  st.tap_key_set(std::nullopt);
  const uint8_t was = st.tap_state().exchange(kTapIdle);
  PrettifyState* s = &st;
  if (was == kTapPending) {
    (void)spawn(st, "tap", [s] { tap(*s); });
    return true;
  }
  if (was == kTapHold) {
    (void)spawn(st, "hold finish", [s] { hold_finish(*s, true); });
    return true;
  }
  return false;
}

bool shortcut_repeat(PrettifyState& st, platform::macos::Key key) {
  return st.tap_state().load() != kTapIdle && st.tap_key() == key;
}

void emergency_release(PrettifyState& st) {
  st.tap_key_set(std::nullopt);
  // Any tap ends here: a pending one would otherwise become a hold that no
  // release can finish.
  if (st.tap_state().exchange(kTapIdle) == kTapHold) {
    PrettifyState* s = &st;
    (void)spawn(st, "hold finish", [s] { hold_finish(*s, false); });
  }
}

}  // namespace quillon::prettify
