#include "keyboard/hook_sidecar_dispatch.h"

#include <cstdio>
#include <limits>

#include "app/logger.h"
#include "keyboard/hook_route.h"
#include "keyboard/hook_state.h"
#include "keyboard/hook_trace.h"
#include "keyboard/key_timing.h"
#include "keyboard/input_modes.h"

namespace quillon::keyboard {

namespace mac = platform::macos;

namespace {

std::string button_text(mac::Button b) {
  switch (b.kind) {
    case mac::Button::Left: return "Left";
    case mac::Button::Right: return "Right";
    case mac::Button::Middle: return "Middle";
    default: return "Unknown(" + std::to_string(b.number) + ")";
  }
}

std::string fmt1(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

uint64_t event_ms(const mac::HookEvent& e) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(e.time.time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

}  // namespace

std::string hook_event_debug_text(const mac::HookEvent& e) {
  struct V {
    std::string operator()(const mac::KeyPress& k) { return "KeyPress(" + mac::key_debug_text(k.key) + ")"; }
    std::string operator()(const mac::KeyRelease& k) { return "KeyRelease(" + mac::key_debug_text(k.key) + ")"; }
    std::string operator()(const mac::ButtonPress& b) { return "ButtonPress(" + button_text(b.button) + ")"; }
    std::string operator()(const mac::ButtonRelease& b) { return "ButtonRelease(" + button_text(b.button) + ")"; }
    std::string operator()(const mac::MouseMove& m) { return "MouseMove { x: " + fmt1(m.x) + ", y: " + fmt1(m.y) + " }"; }
    std::string operator()(const mac::Wheel& w) {
      return "Wheel { delta_x: " + std::to_string(w.delta_x) + ", delta_y: " + std::to_string(w.delta_y) + " }";
    }
  };
  return std::visit(V{}, e.kind);
}

bool hook_sidecar_dispatch(const mac::HookEvent& event) {
  HookShared* shared = hook_shared();
  if (!shared) return false;
  auto received = core::clock().now();
  bool key_press = std::holds_alternative<mac::KeyPress>(event.kind);
  uint64_t seq = 0;
  if (key_press) {
    double wall = std::chrono::duration<double, std::milli>(core::clock().utc_now().time_since_epoch()).count();
    seq = key_timing_begin(event_ms(event), wall < 0 ? 0 : wall, received);
  }
  hook_trace_begin();
  bool swallowed = false;
  {
    std::lock_guard lk(shared->lock);
    RoutingPassScope in_pass;
    if (key_press) key_timing_set_locked(seq, core::clock().now());
    hook_trace_mark("lock");
    try {
      swallowed = hook_route_event(event, shared->state, shared->flags);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[KeyboardHook] Panic in sidecar dispatch: %s\n", e.what());
      swallowed = false;
    } catch (...) {
      std::fprintf(stderr, "[KeyboardHook] Panic in sidecar dispatch: Any { .. }\n");
      swallowed = false;
    }
  }
  if (key_press) key_timing_set_routed(seq, core::clock().now());
  HookTrace trace = hook_trace_end();
  if (trace.total_ms >= kSlowDispatchMs) {
    // The event's kind and key only: never the characters it typed.
    app::session_log_line(app::LogLevel::Warn, "hook",
                          "slow dispatch " + hook_event_debug_text(event) + " took_ms=" + fmt1(trace.total_ms) +
                              " steps=" + trace.steps);
  }
  return swallowed;
}

}  // namespace quillon::keyboard
