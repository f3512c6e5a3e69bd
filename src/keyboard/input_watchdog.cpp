#include "keyboard/input_watchdog.h"

#include <atomic>

#include "core/clock.h"
#include "cursor_follower/cursor_follower.h"
#include "keyboard/halfqwerty.h"
#include "keyboard/keyboard_parts.h"
#include "vault/autologin_shield.h"

namespace quillon::keyboard {

namespace {

std::atomic<bool> g_started{false};
std::atomic<bool> g_stop{false};

void watchdog_loop() {
  while (!g_stop.load()) {
    core::clock().sleep_for(kInputWatchdogPeriod);
    if (g_stop.load()) return;
    input_watchdog_pass();
  }
}

}  // namespace

core::ThreadGroup& input_watchdog_threads() {
  static auto* g = new core::ThreadGroup("input-watchdog");  // never destroyed: the loop may run at exit
  return *g;
}

void input_watchdog_pass() {
  // 2. A release the follower missed: lay the tracked windows out again.
  if (cursor_follower::cursor_follower_button_check() && cursor_follower::cursor_follower_tracked_count() > 0)
    cursor_follower::cursor_follower_place_at_pointer();
  // 3-4. The login shield's deadline and the presses it still remembers.
  vault::autologin_shield_watchdog_pass();
  // 5-6. The gesture capture's cap and stranded triggers (with gestures).
  // 7. Stranded reposition-grid digits (with the reposition grid).
  // 8. The focus block screen keeps the focus while it is locked.
  if (const auto& reassert = keyboard_parts().block_screen_reassert) reassert();
  // 9. The keyboard inverter's settings copy, idle arming and indicator.
  inverter_settings_mirror();
}

core::Status input_watchdog_start() {
  if (g_started.exchange(true)) return {};
  g_stop.store(false);
  auto st = input_watchdog_threads().spawn(watchdog_loop);
  if (!st) g_started.store(false);
  return st;
}

void input_watchdog_stop() {
  g_stop.store(true);
  g_started.store(false);
}

}  // namespace quillon::keyboard
