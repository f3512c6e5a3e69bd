#include "platform/macos/tap/event_taps.h"

#include <string>

#include "app/logger.h"
#include "core/clock.h"
#include "platform/host/desktop.h"
#include "platform/host/run_loop.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/tap/input_hold.h"
#include "platform/macos/tap/input_taps_start.h"
#include "platform/macos/tap/spin_wait.h"
#include "platform/macos/tap/tap_channel.h"
#include "platform/macos/tap/tap_state.h"
#include "platform/macos/tap/swallowable_keys.h"

namespace quillon::platform::macos {

namespace {

constexpr const char* kTarget = "mac/tap";
constexpr auto kCreateRetry = std::chrono::seconds(1);
constexpr double kRunLoopSlice = 1.0;
// Before sleeping on the slot the callback looks for the decision a few
// hundred times: first spinning (a few microseconds), then yielding its
// processor (to the dispatch worker, on a busy machine).
constexpr int kDecisionSpins = 400;
constexpr int kDecisionYields = 200;

void warn(const std::string& m) { app::session_log_line(app::LogLevel::Warn, kTarget, m); }
const char* tf(bool b) { return b ? "true" : "false"; }

bool is_disabled_notice(uint32_t type) {
  return type == host::kEventTapDisabledByTimeout || type == host::kEventTapDisabledByUserInput;
}

host::EventTapRef tap_of(core::SetOnce<host::EventTapRef>& cell) {
  auto* t = cell.get();
  return t ? *t : nullptr;
}

void health_check(const host::EventTapRef& tap) {
  if (!tap || host::event_tap_is_enabled(tap)) return;
  host::event_tap_enable(tap, true);
  uint64_t total = tap_state().tap_reenable_total.fetch_add(1) + 1;
  warn("tap found disabled by the health check — re-enabled (total " + std::to_string(total) + ")");
}

}  // namespace

bool event_is_marked(const host::Event& event) {
  uint64_t data = static_cast<uint64_t>(event.integer_field(host::kFieldSourceUserData));
  return (data >> 32) == kSyntheticEventMarker;
}

void tap_reenable(const host::EventTapRef& tap, uint32_t type) {
  if (tap) host::event_tap_enable(tap, true);
  uint64_t total = tap_state().tap_reenable_total.fetch_add(1) + 1;
  warn(std::string("tap disabled by ") + (type == host::kEventTapDisabledByTimeout ? "timeout" : "user input") +
       " — re-enabled (total " + std::to_string(total) + ")");
}

host::EventRef tap_dispatch_with_timeout(host::TapProxy, uint32_t type, host::EventRef event, void*) {
  auto& st = tap_state();
  if (is_disabled_notice(type)) {
    tap_reenable(tap_of(st.active_tap), type);
    return event;
  }
  if (!event) return nullptr;
  if (!hook_app_handle().is_set()) return event;
  if (event_is_marked(*event)) return event;
  if (type >= 64 || !((kActiveTapMask >> type) & 1)) return event;
  // While text is being delivered the person's input waits for it; a
  // replayed event is routed like the key it was, unless a delivery that an
  // earlier one of its batch fired is under way.
  if (input_hold_take(*event)) return nullptr;

  KeyOrButtonEvent rec;
  rec.keycode = static_cast<uint16_t>(event->integer_field(host::kFieldKeyboardKeycode));
  rec.type = type;
  rec.flags = event->flags();
  rec.autorepeat = type == host::kEventKeyDown && event->integer_field(host::kFieldKeyboardAutorepeat) != 0;
  rec.button = event->integer_field(host::kFieldMouseButtonNumber);
  rec.timestamp = event->timestamp();

  const TapSender* sender = tap_event_sender().get();
  if (!sender) return event;

  if (st.tap_async_depth.load() > 0) {
    if (sender->send(InputEvent(std::move(rec)))) st.tap_async_passed.fetch_add(1);
    return event;
  }

  auto slot = std::make_shared<DecisionSlot>();
  rec.slot = slot;
  uint64_t holds_before = input_hold_opened();
  if (!sender->send(InputEvent(std::move(rec)))) return event;
  // The limit counts from the send: the spinning below (whose yields can
  // take long on a busy machine) is part of the wait, not added to it.
  core::Clock& clk = core::clock();
  auto deadline = clk.now() + kDispatchTimeout;
  // Most decisions come back within microseconds: spin for them before
  // sleeping on the slot, which would add a thread wake-up to every event.
  (void)spin_until([&] { return slot->state.load(std::memory_order_acquire) <= kDecisionBlock; }, kDecisionSpins,
                   kDecisionYields);
  // Decided while spinning: the worker wrote the state, which is all the
  // callback reads, so the slot's lock (which the worker may still hold)
  // is not taken.
  if (uint8_t decided = slot->state.load(std::memory_order_acquire); decided <= kDecisionBlock) {
    if (decided != kDecisionBlock) return event;
    input_hold_note_fired(holds_before, *event);
    return nullptr;
  }
  std::unique_lock lk(slot->mu);
  clk.wait_until(lk, slot->cv, deadline, [&] { return slot->state <= kDecisionBlock; });
  if (slot->state <= kDecisionBlock) {
    if (slot->state != kDecisionBlock) return event;
    lk.unlock();
    input_hold_note_fired(holds_before, *event);
    return nullptr;
  }
  slot->state = kDecisionAbandoned;
  lk.unlock();
  st.tap_async_depth.fetch_add(1);
  uint64_t total = st.tap_timeout_total.fetch_add(1) + 1;
  warn("dispatch timeout: event type " + std::to_string(type) + " undecided after " +
       std::to_string(kDispatchTimeout.count()) + " ms — passed through (total " + std::to_string(total) + ")");
  return event;
}

host::EventRef tap_listen_only_callback(host::TapProxy, uint32_t type, host::EventRef event, void*) {
  if (is_disabled_notice(type)) {
    tap_reenable(tap_of(tap_state().listen_tap), type);
    return event;
  }
  if (event && hook_app_handle().is_set() && !event_is_marked(*event)) {
    if (const TapSender* sender = tap_event_sender().get()) {
      if (type == host::kEventScrollWheel) {
        (void)sender->send(ScrollEvent{event->integer_field(host::kFieldScrollDeltaAxis2),
                                       event->integer_field(host::kFieldScrollDeltaAxis1), event->timestamp()});
      } else {
        (void)sender->send(PointerMoveEvent{event->location().x, event->location().y, event->timestamp()});
      }
    }
  }
  return event;
}

void tap_thread_main() {
  auto& st = tap_state();
  host::EventTapRef active;
  bool reported = false;
  for (;;) {
    active = host::event_tap_create(host::TapLocation::Session, host::TapPlacement::HeadInsert,
                                    host::TapOptions::Default, kActiveTapMask, tap_dispatch_with_timeout,
                                    nullptr);
    if (active) break;
    if (!reported) {
      reported = true;
      app::session_log_line(app::LogLevel::Error, kTarget,
                            std::string("CGEventTapCreate failed (ax_trusted=") + tf(host::desktop().permissions().ax_is_process_trusted()) +
                                " listen_access=" + tf(host::desktop().permissions().preflight_listen_event_access()) +
                                ") — grant Accessibility + Input Monitoring; retrying every 1s");
    }
    core::clock().sleep_for(kCreateRetry);
  }
  host::EventTapRef listen =
      host::event_tap_create(host::TapLocation::Session, host::TapPlacement::HeadInsert,
                             host::TapOptions::ListenOnly, kListenTapMask, tap_listen_only_callback, nullptr);

  auto loop = host::run_loop_current();
  for (const auto& tap : {active, listen}) {
    if (!tap) continue;
    host::event_tap_add_to_run_loop(tap, loop);
    host::event_tap_enable(tap, true);
  }
  st.active_tap.set(active);
  if (listen) st.listen_tap.set(listen);
  else warn("listen-only tap failed — mouse moves/wheel not observed");
  st.taps_installed.store(true);
  swallowable_keys_refresh();
  app::session_log_line(app::LogLevel::Info, kTarget,
                        "taps installed (active: keys/flags/buttons, listen-only: move/drag/wheel)");
  input_taps_installed_notify();

  bool secure_seen = false;
  for (;;) {
    host::run_loop_run_in_mode(kRunLoopSlice, false);
    bool secure = host::desktop().permissions().is_secure_event_input_enabled();
    if (secure != secure_seen) {
      if (secure) warn("Secure Input ENABLED — the keyboard tap is blind until it is released");
      else app::session_log_line(app::LogLevel::Info, kTarget, "Secure Input released — keyboard tap sees keys again");
      secure_seen = secure;
    }
    health_check(active);
    health_check(listen);
  }
}

}  // namespace quillon::platform::macos
