#include "keyboard/hook_sidecar_dispatch.h"

#include <limits>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/console.h"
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
    std::string operator()(const mac::MouseMove& m) {
      return fmt::format("MouseMove {{ x: {:.1f}, y: {:.1f} }}", m.x, m.y);
    }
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
    // What routing prints shows once the dispatch lock is released.
    core::DeferredLines deferred;
    std::lock_guard lk(shared->lock);
    RoutingPassScope in_pass;
    if (key_press) key_timing_set_locked(seq, core::clock().now());
    hook_trace_mark("lock");
    try {
      swallowed = hook_route_event(event, shared->state, shared->flags);
    } catch (const std::exception& e) {
      core::print_err("[KeyboardHook] Panic in sidecar dispatch: {}", e.what());
      swallowed = false;
    } catch (...) {
      core::print_err("[KeyboardHook] Panic in sidecar dispatch: Any {{ .. }}");
      swallowed = false;
    }
  }
  if (key_press) key_timing_set_routed(seq, core::clock().now());
  HookTrace trace = hook_trace_end();
  if (trace.total_ms >= kSlowDispatchMs) {
    // The event's kind and key only: never the characters it typed.
    app::session_log_line(app::LogLevel::Warn, "hook",
                          fmt::format("slow dispatch {} took_ms={:.1f} steps={}", hook_event_debug_text(event),
                                      trace.total_ms, trace.steps));
  }
  return swallowed;
}

}  // namespace quillon::keyboard
