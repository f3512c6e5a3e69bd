#include "keyboard/input_watchdog.h"

#include <atomic>

#include "core/clock.h"
#include "keyboard/input_reactions.h"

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

void input_watchdog_pass() { input_reactions_run(input_reactions().watchdog_pass); }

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
